/*
 * Builds the errors of an import and translates those of the CSV reader into them, kind by kind.
 * The reader's message is carried over except for an empty file, which takes the fixed text here.
 */
#include "Services/Interchange/ImportError.h"

namespace dulvo {

namespace {

QString fixedMessage(ImportError::Kind kind)
{
    switch (kind) {
    case ImportError::Kind::unsupportedFormat:
        return QStringLiteral("Unsupported file format. Use .json or .csv");
    case ImportError::Kind::emptyFile:
        return QStringLiteral("File is empty");
    // The other kinds have no fixed text, so an empty message given with one of them stays empty.
    default:
        return QString();
    }
}

} // namespace

ImportError::ImportError(Kind kind, const QString &message)
    : UserError(message.isEmpty() ? fixedMessage(kind) : message), m_kind(kind)
{
}

ImportError ImportError::fromCsv(const CsvError &error)
{
    switch (error.kind()) {
    case CsvError::Kind::emptyFile:
        return ImportError(Kind::emptyFile);
    case CsvError::Kind::invalidEncoding:
        return ImportError(Kind::invalidEncoding, error.message());
    case CsvError::Kind::unclosedQuote:
        return ImportError(Kind::unclosedQuote, error.message());
    case CsvError::Kind::readFailed:
        return ImportError(Kind::readFailed, error.message());
    case CsvError::Kind::headerTooLong:
        return ImportError(Kind::headerTooLong, error.message());
    }
    // The switch has no default, so a compiler can warn about a CsvError kind without a case; such
    // a value ends here.
    return ImportError(Kind::invalidEncoding, error.message());
}

} // namespace dulvo
