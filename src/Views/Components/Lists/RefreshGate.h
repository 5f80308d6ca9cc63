#pragma once

// Keeps a page in step with the store without redrawing what nobody sees:
// after each change of the store the page's refresh runs at once while the
// page is shown, and otherwise once when it is shown again.

#include <QObject>

#include <functional>

class QWidget;

namespace dulvo {

class ModelContext;

class RefreshGate : public QObject {
    Q_OBJECT
public:
    // With `onShow`, the gate itself catches the page's show events; without
    // it the page calls refreshIfStale() from its own showEvent.
    RefreshGate(QWidget *page, ModelContext &ctx, std::function<void()> refresh, bool onShow = true);

    // Refreshes now.
    void refresh();
    // Refreshes now while the page is shown, otherwise when it is shown again.
    void request();
    void markStale() { m_stale = true; }
    void refreshIfStale();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_page;
    std::function<void()> m_refresh;
    bool m_stale = true;
};

} // namespace dulvo
