#pragma once

// File names proposed from record text (a car's make and model, a report's
// title). Record text must never reach another folder, hide the file, or make
// a name the file system refuses.

#include <QString>

namespace dulvo {

// `stem` + `tail` + "." + `extension`, with "/", "\", control characters and
// the characters other file systems refuse (< > : " | ? *) made "-", leading
// dots dropped, and the stem cut (never inside a character; the tail is kept
// whole) so that the name fits in 255 bytes of UTF-8, the longest name Linux
// file systems accept.
QString safeFileName(const QString &stem, const QString &extension,
                     const QString &tail = QString());

} // namespace dulvo
