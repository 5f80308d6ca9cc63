#pragma once

// The main window. It shows only its background until the store exists, then
// fades to ContentView. It takes its size and place before it is first shown
// and keeps them: where it was when it last closed (its size, place and
// sidebar width are kept in the preferences), when that lies on one of the
// current screens; otherwise half the screen's available width (wider when
// the nine section titles need it, never wider than the screen), the full
// available height, centred horizontally. Its minimum size fits a 1280×720
// screen at 1.5× scale, and no content makes it wider by itself.
//
// Closed while long work runs under a progress dialog (an import, a
// restore), it stays open and asks whether to stop that work
// (JobProgressDialog::quitOnceStopped); stopped, the app quits.

#include "Services/Settings/WindowPlacement.h"
#include "Views/ContentView.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <functional>

class QStackedWidget;

namespace dulvo {

class AppSettings;
class AppState;
class CompanionSyncController;
class ErrorReporter;
class ModelContainer;
class StoreProblemView;
class UpdateController;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `companionSync` (may be null) is the session's, shown by the content.
    MainWindow(AppState &appState, AppSettings &settings, ErrorReporter &errors,
               UpdateController *updates, CompanionSyncController *companionSync = nullptr,
               QWidget *parent = nullptr);

    // Shows the content over the store; later calls do nothing.
    void showContent(ModelContainer &container, const ContentView::Parts &parts = {});
    ContentView *contentView() const { return m_content; }

    // Shows why the store could not be opened in place of the content (the
    // same page again, with the new reason, on a later failure). The content,
    // once shown, takes its place for good.
    StoreProblemView *showStoreProblem(const QString &reason, const QString &path);
    StoreProblemView *storeProblemView() const;
    bool hasBeenSized() const { return m_sized; }
    // The app's Quit, run at once by requestQuit() or, while long work runs,
    // once that work has stopped. Without one the window closes then.
    // `ending` runs as the app begins to end: with `quit`, or once the user
    // chose to stop the work and quit.
    void setQuit(std::function<void()> quit, std::function<void()> ending = {})
    {
        m_quit = std::move(quit);
        m_ending = std::move(ending);
    }
    // Quit (its menu entry and shortcut), and a close of this window while
    // long work runs: asks first whether to stop that work
    // (JobProgressDialog::quitOnceStopped).
    void requestQuit();

    // The frame the window takes in a screen's available area, at least
    // `preferredWidth` wide where the screen allows.
    static QRect frameFor(const QRect &available, int preferredWidth = 0);
    // The width the window opens at where the screen has room: the sidebar
    // as it first opens (kSidebarShare, the split's handle included) and the
    // nine section titles in full.
    static int preferredWidth();
    static constexpr int kSidebarShare = 261;
    // 853×480 logical pixels (1280×720 at 1.5×) less the window frame.
    static QSize minimumWindowSize();

protected:
    // Keeps the size, the place and the sidebar width for the next launch;
    // while long work runs, asks first.
    void closeEvent(QCloseEvent *event) override;

private:
    void placeOnScreen();
    // Where the window was when it last closed, when that fits a current screen.
    void restorePlacement();

    AppState &m_appState;
    AppSettings &m_settings;
    ErrorReporter &m_errors;
    UpdateController *m_updates;
    CompanionSyncController *m_companionSync;
    QStackedWidget *m_root;
    QPointer<ContentView> m_content;
    QPointer<StoreProblemView> m_problem;
    bool m_sized = false;
    int m_restoredSidebarWidth = 0;
    std::function<void()> m_quit;
    std::function<void()> m_ending;
};

} // namespace dulvo
