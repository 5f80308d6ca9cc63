#pragma once

// A file given to a record importer, open to be read a block at a time.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

namespace dulvo {

struct ImportFile {
    enum class Format { json, csv };
    Format format = Format::csv;
    std::unique_ptr<QIODevice> device; // the file, open, read a block at a time

    // The file at `path`, by its ending (".json" or ".csv" in any letter
    // case), left open in `device` to be read a block at a time
    // (CsvImport::readRows, JsonImport::parse) rather than whole; its read
    // errors come from there. Throws ImportError readFailed or
    // unsupportedFormat.
    static ImportFile open(const QString &path);
    // A file's bytes as open() gives them: a device over them.
    static ImportFile fromBytes(QByteArray bytes, Format format);
};

} // namespace dulvo
