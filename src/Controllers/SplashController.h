#pragma once

// Shows the splash window while the application starts and runs the start-up
// sequence behind it. The application object calls the two launch hooks in
// order: applicationWillFinishLaunching() before the main window is shown,
// applicationDidFinishLaunching() once it is.

#include "Services/Session/SplashState.h"
#include "Controllers/StartupSequence.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace dulvo {

class SplashController : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 480;
    static constexpr qreal kCornerRadius = 18;

    // The moment of construction counts as the start of the launch.
    explicit SplashController(StartupSequence::WaitingStoreOpener openStore =
                                  StartupSequence::defaultStoreOpener(),
                              QObject *parent = nullptr);
    explicit SplashController(StartupSequence::StoreOpener openStore, QObject *parent = nullptr);
    // Tests drive the pauses and the clock themselves.
    SplashController(std::unique_ptr<StartupTimer> timer,
                     StartupSequence::WaitingStoreOpener openStore, QObject *parent = nullptr);
    SplashController(std::unique_ptr<StartupTimer> timer, StartupSequence::StoreOpener openStore,
                     QObject *parent = nullptr);
    ~SplashController() override;

    SplashState &state() { return m_state; }
    StartupSequence &sequence() { return *m_sequence; }

    // Shows the splash unless the user turned it off.
    void applicationWillFinishLaunching();
    // Starts the start-up sequence on the next turn of the event loop.
    void applicationDidFinishLaunching();

    bool didShowSplash() const { return m_didShowSplash; }
    // The splash window while it is up; nothing before and after.
    QWidget *window() const { return m_window; }

    // Centred on the main screen's full frame (1440 × 900 without a screen).
    static QRect splashFrame(const QRect &screenFrame);

private:
    void showSplashWindow();
    void fadeOut();

    SplashState m_state;
    std::unique_ptr<StartupTimer> m_timer;
    std::unique_ptr<StartupSequence> m_sequence;
    QPointer<QWidget> m_window;
    bool m_didShowSplash = false;
};

} // namespace dulvo
