#pragma once

// Where open and save dialogs start: the folder the user last chose a file
// in (kept for the session), else the user's Documents folder; never the
// folder the process happened to start in.

#include <QString>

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

} // namespace FileDialogs

} // namespace dulvo
