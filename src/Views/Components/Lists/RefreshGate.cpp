/*
 * Runs a page's refresh on each change of the context while the page is visible. While it is
 * hidden, changes only set `m_stale`, so several of them cost one refresh when it is next shown.
 */
#include "Views/Components/Lists/RefreshGate.h"

#include "Models/ModelContext.h"

#include <QEvent>
#include <QWidget>

namespace dulvo {

RefreshGate::RefreshGate(QWidget *page, ModelContext &ctx, std::function<void()> refresh, bool onShow)
    : QObject(page), m_page(page), m_refresh(std::move(refresh))
{
    connect(&ctx, &ModelContext::changed, this, &RefreshGate::request);
    if (onShow)
        page->installEventFilter(this);
}

void RefreshGate::refresh()
{
    // Cleared first, so a change that arrives while `m_refresh` runs on a hidden page still marks
    // it stale.
    m_stale = false;
    m_refresh();
}

void RefreshGate::request()
{
    if (m_page->isVisible())
        refresh();
    else
        m_stale = true;
}

void RefreshGate::refreshIfStale()
{
    if (m_stale)
        refresh();
}

bool RefreshGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::Show)
        refreshIfStale();
    // The Show event is only observed and goes on to the page.
    return false;
}

} // namespace dulvo
