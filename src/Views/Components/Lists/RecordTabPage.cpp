/*
 * Lays out a page as a column, with an optional header over a stack of which one page shows at a
 * time. The stack and its extra pages are made on first use, and the functions that need the stack
 * reach it through content(). showContent() and showLoading() choose the page and set the header's
 * visibility with it. Refreshing is left to a RefreshGate, made by refreshFrom().
 */
#include "Views/Components/Lists/RecordTabPage.h"

#include "Views/Components/Lists/RefreshGate.h"
#include "Views/Components/Lists/UnavailableView.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace dulvo {

RecordTabPage::RecordTabPage(QWidget *parent) : QWidget(parent), m_root(new QVBoxLayout(this))
{
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
}

QStackedWidget *RecordTabPage::content()
{
    if (!m_content) {
        m_content = new QStackedWidget(this);
        m_emptyState = new UnavailableView(QString(), QString(), m_content);
        m_content->addWidget(m_emptyState);
        // Applies a choice made by setContentGrows() before the stack existed.
        setContentGrows(m_contentGrows);
        m_root->addWidget(m_content, 1);
    }
    return m_content;
}

void RecordTabPage::setHeader(QWidget *header)
{
    m_header = header;
    // Goes directly above the stack if that is already made, otherwise at the end of the column,
    // where the stack will follow it.
    m_root->insertWidget(m_content ? m_root->indexOf(m_content) : m_root->count(), header);
}

void RecordTabPage::addAboveHeader(QWidget *widget)
{
    // Each widget lands right above the header, so several keep the order they were added in. With
    // no header yet, a new one goes to the very top.
    m_root->insertWidget(m_header ? m_root->indexOf(m_header) : 0, widget);
}

UnavailableView *RecordTabPage::emptyState()
{
    content();
    return m_emptyState;
}

UnavailableView *RecordTabPage::addNoMatchesState()
{
    if (!m_noMatches) {
        // Calling content() for the parent also makes the stack, so `m_content` is set by the next
        // line and the empty state already holds index 0.
        m_noMatches = new UnavailableView(tr("No matches"), QStringLiteral("magnifyingglass"), content());
        m_content->insertWidget(1, m_noMatches);
    }
    return m_noMatches;
}

UnavailableView *RecordTabPage::loadingState()
{
    if (!m_loading) {
        m_loading = new UnavailableView(tr("Loading\u2026"), QStringLiteral("clock"), content());
        m_content->addWidget(m_loading);
    }
    return m_loading;
}

void RecordTabPage::showLoading()
{
    loadingState();
    if (m_header)
        m_header->setVisible(false);
    m_content->setCurrentWidget(m_loading);
}

void RecordTabPage::setListContent(QWidget *list)
{
    m_list = list;
    content()->addWidget(list);
}

QWidget *RecordTabPage::currentContent() const { return m_content ? m_content->currentWidget() : nullptr; }

void RecordTabPage::setContentGrows(bool grows)
{
    m_contentGrows = grows;
    // Ignored keeps the pages' size hints from adding to the page's height; the stretch of 1 still
    // gives the stack the free space.
    if (m_content)
        m_content->setSizePolicy(QSizePolicy::Preferred, grows ? QSizePolicy::Preferred : QSizePolicy::Ignored);
}

void RecordTabPage::showContent(bool hasRecords, bool anyShown)
{
    content();
    if (m_header)
        m_header->setVisible(hasRecords);
    // No records wins over no rows shown. With records but no rows, a tab that never added "No
    // matches" shows its list, so setListContent() must have been called by then.
    if (!hasRecords)
        m_content->setCurrentWidget(m_emptyState);
    else if (!anyShown && m_noMatches)
        m_content->setCurrentWidget(m_noMatches);
    else
        m_content->setCurrentWidget(m_list);
}

void RecordTabPage::refreshFrom(ModelContext &ctx, std::function<void()> refresh, bool onShow)
{
    m_gate = new RefreshGate(this, ctx, std::move(refresh), onShow);
    // The first run happens at once, even while the page is hidden.
    m_gate->refresh();
}

void RecordTabPage::refresh()
{
    if (m_gate)
        m_gate->refresh();
}

} // namespace dulvo
