#pragma once

// The errors a file given to a record importer can give, and the one step
// that turns them into an importer's own error type.

#include "Models/UserError.h"
#include "Services/Interchange/CsvReader.h"

#include <QString>

namespace dulvo {

class ImportError : public UserError {
public:
    enum class Kind {
        unsupportedFormat, // "Unsupported file format. Use .json or .csv"
        missingHeader,     // the header lacks the key column (or is separated by semicolons)
        emptyFile,         // "File is empty"
        invalidEncoding,   // the bytes are not UTF-8
        unclosedQuote,     // a CSV quote is never closed; the message names its line
        invalidJSON,       // bad syntax, a missing list or required key, a wrong type
        readFailed,        // the file could not be read
        saveFailed,        // the store refused the records; nothing was added
        headerTooLong,     // a CSV header beyond CsvReader's bounds
    };

    // An empty message takes the kind's fixed one, where it has one.
    explicit ImportError(Kind kind, const QString &message = QString());
    static ImportError fromCsv(const CsvError &error);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Runs `work`, turning an ImportError of the shared reading into the
// importer's own error type (which derives from ImportError).
template <class Error, class Work> auto asImportError(Work &&work) -> decltype(work())
{
    try {
        return work();
    } catch (const Error &) {
        throw;
    } catch (const ImportError &e) {
        throw Error(e);
    }
}

} // namespace dulvo
