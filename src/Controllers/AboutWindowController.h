#pragma once

// Owns the one About window. The first show() makes and centres it; later
// calls bring the same window back to the front where the user left it.
// A window opened before the store existed shows the store's figures as soon
// as the store is handed over, by show() or by setContainer().

#include "Views/AboutView.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace dulvo {

class ModelContainer;

class AboutWindowController : public QObject {
    Q_OBJECT
public:
    static AboutWindowController &shared();

    explicit AboutWindowController(QObject *parent = nullptr);
    ~AboutWindowController() override;

    void show(ModelContainer *container);
    // Gives a window that has no store yet the store; otherwise nothing.
    void setContainer(ModelContainer *container);

    QWidget *window() const { return m_window; }
    AboutView *view() const { return m_view; }

private:
    QPointer<QWidget> m_window;
    QPointer<AboutView> m_view;
};

} // namespace dulvo
