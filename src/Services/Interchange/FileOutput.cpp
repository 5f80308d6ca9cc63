/*
 * Turns a false return from AtomicFile into a UserError carrying the error text it filled in.
 */
#include "Services/Interchange/FileOutput.h"

#include "Platform/AtomicFile.h"

namespace dulvo {

void FileOutput::write(const QString &path, const QByteArray &data)
{
    QString error;
    if (!AtomicFile::writeWhole(path, data, &error))
        throw UserError(error);
}

} // namespace dulvo
