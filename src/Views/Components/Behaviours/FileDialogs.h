#pragma once

// The app's open and save dialogs, and where they start: the folder the user
// last chose a file in (kept for the session), else the user's Documents
// folder; never the folder the process happened to start in.
//
// Every file dialog of the app is asked for here. Each use gets a dialog of
// its own that no one has shown, so nothing of one use (a typed name, the
// folders gone through, a filter, a label) shows in the next. Making one
// takes Qt longer (its widgets, folder model and reader thread) than a click
// may keep the window busy, so once a window has asked for it
// (keepOneReady), the next dialog is made ahead, in events of its own while
// the window is idle, and one that was used is let go of in an event of its
// own too.

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

namespace dulvo {

namespace FileDialogs {

// The folder to start in.
QString startFolder();
// `name` inside startFolder(): what a save dialog proposes.
QString proposedPath(const QString &name);
// Remembers the folder of a file the user picked.
void remember(const QString &chosenPath);
// Forgets the remembered folder (tests).
void reset();

// What a file dialog asks.
struct Question {
    QString title; // empty: the dialog's own ("Open", "Save As")
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    QStringList nameFilters; // none: every file
    QString defaultSuffix;
    QString acceptLabel; // empty: the dialog's own ("Open", "Save")
    // The folder it starts in, or a file in it: the name proposed.
    QString path;
};

// Asks `question` in a dialog over `parent` (modal); the file chosen, or an
// empty string when the user cancelled (or `parent` went away meanwhile).
QString ask(QWidget *parent, const Question &question);
// An existing file, from `folder`, among `filter`'s files ("Name (*.x *.y)").
QString openFileName(QWidget *parent, const QString &title, const QString &folder, const QString &filter);
// A file to write: `path` proposes a name in its folder; an existing file is
// replaced only when the user says so. A name typed without an extension
// takes `defaultSuffix`, when given.
QString saveFileName(QWidget *parent, const QString &title, const QString &path, const QString &filter = {},
                     const QString &defaultSuffix = {});

// From now on a dialog is made ahead under `window` (the main window) while
// it is idle, and again after each use; they go with it.
void keepOneReady(QWidget *window);

} // namespace FileDialogs

} // namespace dulvo
