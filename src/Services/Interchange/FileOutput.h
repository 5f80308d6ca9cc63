#pragma once

// Writing a whole file the user chose (an export, a copy of an attachment):
// atomically through AtomicFile, so a failed write leaves any old file as it
// was and says why. Views never write files; they call this.

#include "Models/UserError.h"

#include <QByteArray>
#include <QString>

namespace dulvo {

namespace FileOutput {

// Writes `data` to `path` in one go. Throws UserError with the system's
// description when the file could not be written.
void write(const QString &path, const QByteArray &data);

} // namespace FileOutput

} // namespace dulvo
