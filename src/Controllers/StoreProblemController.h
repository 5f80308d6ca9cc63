#pragma once

// When the store cannot be opened, the main window shows why (the store's
// message and the file's path) with Retry, Open Folder and Quit, whether the
// splash was up or not. Retry opens the store again through the start-up
// sequence, and the page follows how far that got; success brings the
// content, another failure the new reason.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace dulvo {

class MainWindow;
class SplashState;
class StartupSequence;
class StoreProblemView;

class StoreProblemController : public QObject {
    Q_OBJECT
public:
    StoreProblemController(StartupSequence &sequence, SplashState &state, MainWindow &window,
                           QString storePath, std::function<void()> quit,
                           QObject *parent = nullptr);

private:
    void showProblem(const QString &reason);

    StartupSequence &m_sequence;
    SplashState &m_state;
    MainWindow &m_window;
    QString m_storePath;
    std::function<void()> m_quit;
    QPointer<StoreProblemView> m_view; // the page already wired
};

} // namespace dulvo
