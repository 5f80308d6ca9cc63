/*
 * Makes the garages window when the guarded pointer is empty, and afterwards only restores, raises
 * and activates it. It is centred just once, when made, so later calls leave its position alone.
 */
#include "Controllers/GaragesWindowController.h"

#include "Views/Components/Behaviours/WindowShortcuts.h"
#include "Views/Garages/GaragesWindow.h"

#include <QApplication>
#include <QScreen>

namespace dulvo {

GaragesWindowController &GaragesWindowController::shared()
{
    // Allocated and never deleted, so no static destructor runs after the application object has
    // gone.
    static GaragesWindowController *instance = new GaragesWindowController;
    return *instance;
}

GaragesWindow *GaragesWindowController::window() const
{
    return m_window;
}

void GaragesWindowController::show(AppSettings &settings)
{
    if (!m_window) {
        m_window = new GaragesWindow(settings);
        m_window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                 | Qt::WindowMinimizeButtonHint);
        // The window lives until the application quits; closing hides it.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        installCloseShortcuts(m_window);
        // No parent is given to delete the window, so the application's quit does it; m_window
        // then reads null.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, m_window, &QObject::deleteLater);
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    // A plain show() would leave a minimised window minimised.
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace dulvo
