/*
 * Gives an importer one kind of source, an open read-only device with its format, whether the data
 * comes from a path or from memory. The returned ImportFile owns the device.
 */
#include "Services/Interchange/ImportFile.h"

#include "Services/Interchange/ImportError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace dulvo {

namespace {

std::unique_ptr<QFile> openFile(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw ImportError(ImportError::Kind::readFailed, file->errorString());
    return file;
}

ImportFile::Format formatOf(const QString &path)
{
    // Only the part after the last dot counts: "cars.csv.JSON" gives "json".
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("json"))
        return ImportFile::Format::json;
    if (ext == QLatin1String("csv"))
        return ImportFile::Format::csv;
    throw ImportError(ImportError::Kind::unsupportedFormat);
}

} // namespace

ImportFile ImportFile::open(const QString &path)
{
    // Opened before the ending is looked at, so an unreadable file with an unsupported ending
    // reports readFailed.
    std::unique_ptr<QFile> file = openFile(path);
    ImportFile out;
    out.format = formatOf(path);
    out.device = std::move(file);
    return out;
}

ImportFile ImportFile::fromBytes(QByteArray bytes, Format format)
{
    ImportFile out;
    out.format = format;
    auto buffer = std::make_unique<QBuffer>();
    // Must come before open(): QBuffer ignores setData() once it is open.
    buffer->setData(std::move(bytes));
    buffer->open(QIODevice::ReadOnly);
    out.device = std::move(buffer);
    return out;
}

} // namespace dulvo
