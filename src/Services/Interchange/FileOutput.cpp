#include "Services/Interchange/FileOutput.h"

#include <QSaveFile>

namespace dulvo {

void FileOutput::write(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw UserError(file.errorString());
}

} // namespace dulvo
