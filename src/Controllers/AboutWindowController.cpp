/*
 * Builds the About window on the first show() and reuses it afterwards, through a QPointer that
 * turns null once the widget is deleted. show() hands the container to the view, and
 * setContainer() can supply it later if it was null then. The shared instance deletes its window
 * at application quit.
 */
#include "Controllers/AboutWindowController.h"

#include "Views/AboutView.h"
#include "Views/Components/Behaviours/WindowShortcuts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace dulvo {

AboutWindowController &AboutWindowController::shared()
{
    // Lives as long as the process; its window goes when the application quits.
    static AboutWindowController *instance = [] {
        auto *c = new AboutWindowController;
        // The shared controller is never deleted, so its destructor cannot free the window; the
        // widget has to go while QApplication still exists.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, c,
                         [c] { delete c->m_window.data(); });
        return c;
    }();
    return *instance;
}

AboutWindowController::AboutWindowController(QObject *parent) : QObject(parent) {}

// Deleting null does nothing, so this also holds when the window was never shown or has already
// gone.
AboutWindowController::~AboutWindowController() { delete m_window.data(); }

void AboutWindowController::show(ModelContainer *container)
{
    if (m_window) {
        setContainer(container);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    auto *window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    window->setWindowTitle(tr("About DULVO"));
    // Closing only hides the window, so m_window stays set and the next show() takes the reuse
    // branch above.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    installCloseShortcuts(window);
    window->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new AboutView(window);
    m_view->setContainer(container);
    layout->addWidget(m_view);
    window->setFixedSize(AboutView::kWidth, AboutView::kHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    m_window = window;
    window->show();
    window->raise();
    window->activateWindow();
}

void AboutWindowController::setContainer(ModelContainer *container)
{
    if (m_view && container && !m_view->container())
        m_view->setContainer(container);
}

} // namespace dulvo
