#pragma once

// Shows a written file selected in the desktop's file manager, through the
// freedesktop FileManager1 interface on the session bus. Does nothing where
// no file manager answers; never blocks.

#include <QString>

namespace dulvo::FileReveal {

void reveal(const QString &filePath);

} // namespace dulvo::FileReveal
