#pragma once

// The main window. It shows only its background until the store exists, then
// fades to ContentView and takes its size once: half the screen's available
// width, the full available height, centred horizontally.

#include "Views/ContentView.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

class QStackedWidget;

namespace dulvo {

class AppSettings;
class AppState;
class ErrorReporter;
class ModelContainer;
class StoreProblemView;
class UpdateController;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppState &appState, AppSettings &settings, ErrorReporter &errors,
               UpdateController *updates, QWidget *parent = nullptr);

    // Shows the content over the store; later calls do nothing.
    void showContent(ModelContainer &container, const ContentView::Parts &parts = {});
    ContentView *contentView() const { return m_content; }

    // Shows why the store could not be opened in place of the content (the
    // same page again, with the new reason, on a later failure). The content,
    // once shown, takes its place for good.
    StoreProblemView *showStoreProblem(const QString &reason, const QString &path);
    StoreProblemView *storeProblemView() const;
    bool hasBeenSized() const { return m_sized; }

    // The frame the window takes in a screen's available area.
    static QRect frameFor(const QRect &available);

private:
    void applySizeOnce();

    AppState &m_appState;
    AppSettings &m_settings;
    ErrorReporter &m_errors;
    UpdateController *m_updates;
    QStackedWidget *m_root;
    QPointer<ContentView> m_content;
    QPointer<StoreProblemView> m_problem;
    bool m_sized = false;
};

} // namespace dulvo
