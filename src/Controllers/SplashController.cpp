/*
 * Puts up the splash window and runs the StartupSequence that reports into the SplashState the
 * splash was given. The launch hooks drive it: the first may show the window, the second queues
 * the start of the sequence. The sequence later asks for the fade through fadeRequested, and
 * fadeOut() animates the window away and deletes it. The sequence reports its end as the fade
 * begins, so the window may still be visible by then.
 */
#include "Controllers/SplashController.h"

#include "Services/Settings/AppSettings.h"
#include "Views/SplashView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace dulvo {

namespace {

// A borderless window that floats above the others and moves when dragged
// by its background.
class SplashWindow : public QWidget {
public:
    // With a translucent background, whatever the view leaves unpainted, such as the area outside
    // rounded corners, shows the desktop.
    SplashWindow()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                               Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowTitle(QStringLiteral("DULVO"));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // windowHandle() is null until the native window exists. The window system carries out the
        // move, which also works on Wayland, where a client cannot place its own windows.
        if (event->button() == Qt::LeftButton && windowHandle())
            windowHandle()->startSystemMove();
        QWidget::mousePressEvent(event);
    }
};

} // namespace

SplashController::SplashController(StartupSequence::WaitingStoreOpener openStore, QObject *parent)
    : SplashController(std::make_unique<SystemStartupTimer>(), std::move(openStore), parent)
{
}

SplashController::SplashController(StartupSequence::StoreOpener openStore, QObject *parent)
    : SplashController(std::make_unique<SystemStartupTimer>(), std::move(openStore), parent)
{
}

// m_sequence is built from m_state and *m_timer, so the header must keep declaring those two
// before it. Destruction runs in reverse, and the sequence goes first.
SplashController::SplashController(std::unique_ptr<StartupTimer> timer,
                                   StartupSequence::WaitingStoreOpener openStore, QObject *parent)
    : QObject(parent), m_timer(std::move(timer)),
      m_sequence(std::make_unique<StartupSequence>(m_state, *m_timer, std::move(openStore)))
{
    connect(m_sequence.get(), &StartupSequence::fadeRequested, this, &SplashController::fadeOut);
}

SplashController::SplashController(std::unique_ptr<StartupTimer> timer,
                                   StartupSequence::StoreOpener openStore, QObject *parent)
    : QObject(parent), m_timer(std::move(timer)),
      m_sequence(std::make_unique<StartupSequence>(m_state, *m_timer, std::move(openStore)))
{
    connect(m_sequence.get(), &StartupSequence::fadeRequested, this, &SplashController::fadeOut);
}

SplashController::~SplashController()
{
    // The window has no parent to delete it. It goes here, while the m_state given to its view
    // still exists; a null pointer is harmless.
    delete m_window.data();
}

QRect SplashController::splashFrame(const QRect &screenFrame)
{
    const QRect frame = screenFrame.isValid() ? screenFrame : QRect(0, 0, 1440, 900);
    // QRect::center() rounds down for an even size, hence the + 1. A 1920 × 1080 screen at the
    // origin has its centre at (959, 539), so the splash starts at 960 - 360 = 600 and 540 - 240 =
    // 300, with equal margins on opposite sides.
    return QRect(frame.center().x() + 1 - kWidth / 2, frame.center().y() + 1 - kHeight / 2, kWidth,
                 kHeight);
}

void SplashController::applicationWillFinishLaunching()
{
    if (AppSettings::currentShowSplashAtLaunch())
        showSplashWindow();
}

void SplashController::applicationDidFinishLaunching()
{
    // The main window came up after the splash; keep the splash in front even
    // where no window manager honours the stay-on-top hint.
    if (m_window)
        m_window->raise();
    // With the sequence as context, the queued call is dropped if the sequence is destroyed first.
    QTimer::singleShot(0, m_sequence.get(), [this] { m_sequence->start(); });
}

void SplashController::showSplashWindow()
{
    if (m_window)
        return;
    auto *window = new SplashWindow;
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplashView(m_state, kCornerRadius, QSize(kWidth, kHeight), window));
    const QScreen *screen = QGuiApplication::primaryScreen();
    window->setGeometry(splashFrame(screen ? screen->geometry() : QRect()));
    window->show();
    window->raise();
    window->activateWindow();
    m_window = window;
    m_didShowSplash = true;
    // Without this the sequence would finish without the minimum display time and without asking
    // for a fade.
    m_sequence->setSplashShown(true);
}

void SplashController::fadeOut()
{
    QWidget *window = m_window;
    // There is nothing to fade if the splash has gone, for instance when a retry after a failure
    // ends.
    if (!window)
        return;
    auto *fade = new QPropertyAnimation(window, "windowOpacity", window);
    fade->setDuration(StartupSequence::kFadeMs);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->setStartValue(window->windowOpacity());
    fade->setEndValue(0.0);
    // Deletion is deferred because the animation now emitting finished() is a child of the window.
    // m_window is cleared first, so window() returns null at once.
    connect(fade, &QPropertyAnimation::finished, this, [this, window] {
        window->hide();
        if (m_window == window)
            m_window = nullptr;
        window->deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace dulvo
