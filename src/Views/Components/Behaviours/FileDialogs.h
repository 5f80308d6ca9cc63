#pragma once

// Where open and save dialogs start: the folder the user last chose a file
// in (kept for the session), else the user's Documents folder; never the
// folder the process happened to start in.

#include <QString>

namespace dulvo {

struct FileDialogs {
    FileDialogs() = delete;

    // The folder to start in.
    static QString startFolder();
    // `name` inside startFolder(): what a save dialog proposes.
    static QString proposedPath(const QString &name);
    // Remembers the folder of a file the user picked.
    static void remember(const QString &chosenPath);
    // Forgets the remembered folder (tests).
    static void reset();
};

} // namespace dulvo
