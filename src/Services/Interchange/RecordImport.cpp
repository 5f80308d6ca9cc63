/*
 * Reads CSV and JSON files for the record importers and carries their records into the store. A
 * file is opened as a device; readRows() passes a CSV's header and rows to callbacks, while
 * JsonFileStream feeds a JSON parser checked blocks. What ends an import is thrown as ImportError;
 * what it can live with becomes an ImportNote in an ImportResult, later worded by ImportNotes.
 * ImportStore writes the records in pieces through one LongWrite, which commit() has to close for
 * them to be kept, and takeInImported() then passes the changes to another context.
 */
#include "Services/Interchange/RecordImport.h"

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Models/LongWrite.h"
#include "Models/StoreReadConnection.h"
#include "Services/Common/TextRules.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <utility>

#include <rapidjson/error/en.h>

namespace dulvo {

namespace {

// The other kinds give an empty string, so whoever throws one of them passes the message.
QString fixedMessage(ImportError::Kind kind)
{
    switch (kind) {
    case ImportError::Kind::unsupportedFormat:
        return QStringLiteral("Unsupported file format. Use .json or .csv");
    case ImportError::Kind::emptyFile:
        return QStringLiteral("File is empty");
    default:
        return QString();
    }
}

} // namespace

ImportError::ImportError(Kind kind, const QString &message)
    : UserError(message.isEmpty() ? fixedMessage(kind) : message), m_kind(kind)
{
}

// An empty file takes the fixed text here; the other kinds keep the reader's message, which can
// name the place in the file.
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
    return ImportError(Kind::invalidEncoding, error.message());
}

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
    // Only what follows the last dot counts: "parts.backup.CSV" gives "csv".
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("json"))
        return ImportFile::Format::json;
    if (ext == QLatin1String("csv"))
        return ImportFile::Format::csv;
    throw ImportError(ImportError::Kind::unsupportedFormat);
}

} // namespace

// The file is opened before its ending is looked at, so a missing "list.txt" gives readFailed and
// a readable one unsupportedFormat. When formatOf() throws, the unique_ptr closes the file.
ImportFile ImportFile::open(const QString &path)
{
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
    // The data has to be set before open(), as QBuffer ignores setData() once it is open. The
    // buffer keeps the bytes itself, so the device does not depend on the caller's array.
    buffer->setData(std::move(bytes));
    buffer->open(QIODevice::ReadOnly);
    out.device = std::move(buffer);
    return out;
}

QString ImportNote::done() const
{
    switch (outcome) {
    case Outcome::none:
        break;
    case Outcome::leftOut:
        return what + QStringLiteral("; it was left out");
    case Outcome::used:
        return what + QStringLiteral("; used ") + value;
    case Outcome::notRead:
        return what + QStringLiteral(" was not read");
    }
    return what;
}

QString ImportNote::ahead() const
{
    switch (outcome) {
    case Outcome::none:
        break;
    case Outcome::leftOut:
        return what + QStringLiteral("; it will be left out");
    case Outcome::used:
        return what + QStringLiteral("; ") + value + QStringLiteral(" will be used");
    case Outcome::notRead:
        return what + QStringLiteral(" will not be read");
    }
    return what;
}

// Both lists grow together, so the same index means the same problem in each and one moreNotes
// serves both.
void ImportResult::note(const ImportNote &note)
{
    if (notes.size() < ImportNotes::kShown) {
        notes.append(note.done());
        notesAhead.append(note.ahead());
    } else {
        ++moreNotes;
    }
}

ImportStore::ImportStore(const QString &storePath, const QUuid &vehicleId, const QString &missing)
    : m_storePath(storePath), m_vehicleId(vehicleId), m_missing(missing)
{
}

ImportStore::~ImportStore() = default; // an import not kept is undone by its LongWrite

// Uses a connection of its own that ends with the call, so asking for the unit before the first
// piece does not start the LongWrite.
MileageUnit ImportStore::mileageUnit() const
{
    try {
        StoreReadConnection connection(m_storePath);
        for (const Vehicle *v : connection.context().fetch<Vehicle>())
            if (v->id() == m_vehicleId)
                return v->mileageUnit();
    } catch (const StoreError &e) {
        throw ImportError(ImportError::Kind::saveFailed, e.message());
    }
    throw ImportError(ImportError::Kind::saveFailed, m_missing);
}

// The first call makes the LongWrite and looks the vehicle up; later calls reuse both. m_vehicle
// comes from the LongWrite's context, so it is of use only as long as m_write lives. Only
// StoreError is translated: an ImportError or a cancel thrown by `work` passes through unchanged.
template <class Work> auto ImportStore::guarded(Work work) -> decltype(work())
{
    try {
        if (!m_write) {
            m_write = std::make_unique<LongWrite>(m_storePath);
            for (Vehicle *v : m_write->context().fetch<Vehicle>())
                if (v->id() == m_vehicleId)
                    m_vehicle = v;
            if (!m_vehicle)
                throw ImportError(ImportError::Kind::saveFailed, m_missing);
        }
        return work();
    } catch (const StoreError &e) {
        throw ImportError(ImportError::Kind::saveFailed, e.message());
    }
}

// The vehicle was fetched once, at the first piece, so having the pointer does not show that its
// row is still there.
void ImportStore::checkVehicle()
{
    if (!m_write->context().isStored(m_vehicle))
        throw ImportError(ImportError::Kind::saveFailed, m_missing);
}

// `add` only puts records into the context; the LongWrite's writePiece() saves them and is given
// checkVehicle() to run, so a deleted vehicle fails the piece.
void ImportStore::writePiece(const std::function<void(ModelContext &, Vehicle &)> &add)
{
    guarded([&] {
        add(m_write->context(), *m_vehicle);
        m_write->writePiece([this] { checkVehicle(); });
    });
}

// The caller owns the records it gets and can free them between pieces. Before the first write
// there is no connection, and the list is empty.
std::vector<std::unique_ptr<Record>> ImportStore::releaseSaved(RecordType type)
{
    return m_write ? m_write->releaseSaved(type) : std::vector<std::unique_ptr<Record>>();
}

StoreChanges ImportStore::commit(JobControl *control)
{
    // Looked at before guarded(), which would otherwise open a long write just to commit nothing,
    // as for a file whose rows were all left out.
    if (!m_write || !m_write->written())
        return {};
    return guarded([&] {
        return m_write->commit({{RecordType::Vehicle, m_vehicle->storeKey()}},
                               [this] {
                                   // Checked again because the vehicle may have gone since the
                                   // last piece; only then is its date set.
                                   checkVehicle();
                                   m_vehicle->setUpdatedDate(Clock::now());
                               },
                               [control] {
                                   if (control)
                                       control->checkpoint(); // the last moment to give up
                               });
    });
}

// The records are already stored by now, so a failure to take them in adds a line to the message
// instead of being thrown as a failed import.
QString takeInImported(ModelContext &ctx, const StoreChanges &changes, QString message)
{
    try {
        ctx.takeIn(changes);
    } catch (const StoreError &e) {
        message += QStringLiteral("\nThe window could not show them (%1). Quit and open Dulvo again to see them.")
                       .arg(e.message());
    }
    return message;
}

QString ImportNotes::summary(const ImportResult &result, const QString &one, const QString &many)
{
    QString text = QStringLiteral("Imported %1 %2").arg(result.imported).arg(result.imported == 1 ? one : many);
    if (result.skipped >= 1)
        text += QStringLiteral(" \u00B7 Skipped %1").arg(result.skipped);
    return text + lines(result.notes, result.moreNotes);
}

void ImportNotes::add(QStringList &notes, int &more, const QString &text)
{
    if (notes.size() < kShown)
        notes.append(text);
    else
        ++more;
}

// Each line starts with its own line break, so the text can be put straight after a first line,
// and without notes it is empty.
QString ImportNotes::lines(const QStringList &notes, int more)
{
    QString text;
    for (const QString &n : notes)
        text += QLatin1Char('\n') + n;
    if (more > 0)
        text += QStringLiteral("\n\u2026 and %1 more").arg(more);
    return text;
}

QString ImportNotes::quoted(const QString &text) { return QStringLiteral("\u201C") + text + QStringLiteral("\u201D"); }

// The sentences on columns and cells form one paragraph. The line break after it and the one
// lines() puts before each note make the blank line between them. Meant for a result whose
// needsAnswer() is true: with both counts 0 the text would begin with a line break.
QString ImportNotes::question(const ImportResult &result, const QString &readNames)
{
    QStringList parts;
    if (result.unreadColumns > 0)
        parts.append((result.unreadColumns == 1
                          ? QStringLiteral("1 column of this file will not be read.")
                          : QStringLiteral("%1 columns of this file will not be read.").arg(result.unreadColumns))
                     + QStringLiteral(" The columns read are: ") + readNames + QLatin1Char('.'));
    if (result.fallbacks == 1)
        parts.append(QStringLiteral("1 cell of this file could not be read. If you import it anyway, that cell will "
                                    "take the value named below."));
    else if (result.fallbacks > 1)
        parts.append(QStringLiteral("%1 cells of this file could not be read. If you import it anyway, those cells "
                                    "will take the values named below.")
                         .arg(result.fallbacks));
    // A blank line before the notes.
    return parts.join(QLatin1Char(' ')) + QLatin1Char('\n') + lines(result.notesAhead, result.moreNotes);
}

namespace {

// Shared by both readRows(): `read` is given the two callbacks and runs the reader. Only CsvError
// is translated here, so an ImportError from the header check and whatever onHeader or onRow throw
// reach the importer as they are.
template <class Read>
void readCsvRows(Read read, QStringView keyColumn, const QString &missingHeaderMessage,
                 const CsvImport::OnHeader &onHeader, const std::function<void(const CsvRow &row)> &onRow,
                 JobControl *control)
{
    try {
        read(
            [&](const QStringList &written) {
                QStringList header;
                header.reserve(written.size());
                for (const QString &name : written) {
                    // The size grows by one for each name, so the check falls on the 1st, the
                    // 4097th, the 8193rd name and so on.
                    if (control && header.size() % CsvImport::kNamesBetweenChecks == 0)
                        control->checkpoint();
                    header.append(CsvReader::normaliseName(name));
                }
                // Without its key column no row could be read: say so rather
                // than reporting an import of nothing.
                if (!header.contains(keyColumn)) {
                    // Split at commas, "date;mileage;cost" is one single name. A lone name without
                    // a semicolon gets the caller's message instead.
                    if (header.size() == 1 && header.front().contains(QLatin1Char(';')))
                        throw ImportError(ImportError::Kind::missingHeader,
                                          QStringLiteral("CSV file is separated by semicolons; save it with "
                                                         "commas between the columns and import it again"));
                    throw ImportError(ImportError::Kind::missingHeader, missingHeaderMessage);
                }
                // Both lists have the same length and order, which noteUnreadColumns() relies on
                // when it pairs them by index.
                onHeader(header, written);
            },
            onRow);
    } catch (const CsvError &e) {
        throw ImportError::fromCsv(e);
    }
}

} // namespace

void CsvImport::readRows(const QByteArray &data, QStringView keyColumn, const QString &missingHeaderMessage,
                         const OnHeader &onHeader, const std::function<void(const CsvRow &row)> &onRow)
{
    readCsvRows([&](const auto &header, const auto &row) { CsvReader::readRowSlices(data, header, row); }, keyColumn,
                missingHeaderMessage, onHeader, onRow, nullptr);
}

void CsvImport::readRows(QIODevice &device, QStringView keyColumn, const QString &missingHeaderMessage,
                         const OnHeader &onHeader, const std::function<void(const CsvRow &row)> &onRow,
                         JobControl *control)
{
    // Given to the device reader to run between blocks, so that a cancel is noticed even where a
    // long stretch of the file gives no row.
    const auto afterBlock = [control] {
        if (control)
            control->checkpoint();
    };
    readCsvRows(
        [&](const auto &header, const auto &row) {
            CsvReader::readRowSlices(device, header, row, 64 * 1024, afterBlock);
        },
        keyColumn, missingHeaderMessage, onHeader, onRow, control);
}

QString CsvImport::lineLabel(const CsvRow &row) { return QStringLiteral("Line %1").arg(row.line()); }

void CsvImport::noteUnreadColumns(const QStringList &header, const QStringList &written,
                                  std::initializer_list<std::u16string_view> read, ImportResult &result,
                                  JobControl *control)
{
    QSet<QString> named;
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (control && i % kNamesBetweenChecks == 0)
            control->checkpoint();
        const QString name = trimmedHorizontally(written.at(i));
        const QString &key = header.at(i);
        // Passed over are blank names, names already noted and names the import reads. Repeats are
        // compared as written, so "Shop" and "SHOP" count as two columns, while "Shop" written
        // twice counts as one.
        if (name.isEmpty() || named.contains(name)
            || std::any_of(read.begin(), read.end(), [&](std::u16string_view n) { return key == QStringView(n); }))
            continue;
        named.insert(name);
        ++result.unreadColumns;
        result.note(ImportNote{QStringLiteral("Column %1").arg(ImportNotes::quoted(name)), ImportNote::Outcome::notRead});
    }
}

std::optional<ImportNote> CsvImport::extraCells(const CsvRow &row, qsizetype columns, QString *reason)
{
    if (row.size() <= columns)
        return std::nullopt;
    if (reason)
        *reason = QStringLiteral("%1 cells, the header %2").arg(row.size()).arg(columns);
    return ImportNote{QStringLiteral("%1 has %2 cells, the header %3 (a comma inside an unquoted value?)")
                          .arg(lineLabel(row))
                          .arg(row.size())
                          .arg(columns),
                      ImportNote::Outcome::leftOut};
}

JsonFileStream::JsonFileStream(QIODevice &device, JobControl *control) : m_device(device), m_control(control)
{
    // The first block is read here because the parser may call Peek() at once. A failure does not
    // throw from the constructor; it waits in m_error for check().
    refill();
}

// Puts the next stretch of text in m_buffer: the bytes held back last time, then a new block, cut
// before a number that may not be complete. At the end of the text only the '\0' is left, which
// Take() does not step over, so no further refill follows.
void JsonFileStream::refill()
{
    // Keeps Tell() right across blocks: if 3 bytes of a first block of 1,048,576 were held back,
    // m_base grows by 1,048,573 and the held bytes start the next buffer at that offset. A byte
    // order mark is not counted.
    if (!m_buffer.isEmpty())
        m_base += m_buffer.size() - 1; // every byte before the '\0' was read
    m_buffer = std::exchange(m_held, QByteArray());
    // Clearing the buffer keeps the parser from seeing any of the failed block. It meets an early
    // end instead, and JsonImport::parse() calls check() before it looks at the parser's own
    // error, so the real cause is the one reported.
    const auto stop = [this](std::optional<ImportError> error) {
        m_error = std::move(error);
        m_atEnd = true;
        m_buffer.clear();
    };
    while (!m_atEnd) {
        if (m_control && m_control->isCancelled()) {
            m_cancelled = true;
            stop(std::nullopt);
            break;
        }
        // The bytes held back were checked; the new ones follow them.
        qsizetype start = m_buffer.size();
        m_buffer.resize(start + kBlock);
        const qint64 got = m_device.read(m_buffer.data() + start, kBlock);
        if (got < 0) {
            stop(ImportError(ImportError::Kind::readFailed, m_device.errorString()));
            break;
        }
        m_buffer.truncate(start + qsizetype(got));
        // Only a read of no bytes is the end; a short read just makes a smaller block.
        m_atEnd = got == 0;
        if (m_first) {
            m_first = false;
            if (m_buffer.startsWith("\xEF\xBB\xBF"))
                m_buffer.remove(0, 3); // a byte order mark is no content
        }
        const QByteArrayView fresh = QByteArrayView(m_buffer).sliced(start);
        // A character may be split between two blocks, so feed() has to accept a beginning, and
        // finish() is asked only at the end whether one was left incomplete.
        if (!m_utf8.feed(fresh) || (m_atEnd && !m_utf8.finish())) {
            stop(ImportError(ImportError::Kind::invalidEncoding,
                             QStringLiteral("File is not valid UTF-8 text. Save it again in the UTF-8 encoding.")));
            break;
        }
        // JSON text never holds a raw NUL; the reader would take one for the end.
        if (fresh.contains('\0')) {
            stop(JsonImport::invalid(QStringLiteral("it holds a NUL byte")));
            break;
        }
        for (char c : fresh) {
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                m_content = true;
                break;
            }
        }
        // If a block ends in "12" and the next begins with ".50", cutting there would give the
        // parser two numbers. The "12" is held back and scanned again from its first digit, this
        // time as "12.50".
        const qsizetype whole = markNumbers(m_atEnd);
        if (whole > 0 || m_atEnd) {
            m_held = m_buffer.sliced(whole);
            m_buffer.truncate(whole);
            break;
        }
        // A number as long as the bytes read so far: read on.
    }
    // The '\0' is what Peek() gives at the end of the text. The pointers are set last, as any
    // change to the buffer before this could move its bytes.
    m_buffer.append('\0');
    m_cur = m_buffer.constData();
    m_end = m_cur + m_buffer.size() - 1;
}

// Goes over the buffer once, keeping in m_inString and m_escaped whether it stands inside a
// string, so a string that crosses blocks is still known as one. Digits inside strings are left
// alone.
qsizetype JsonFileStream::markNumbers(bool last)
{
    const auto isNumberChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    const qsizetype n = m_buffer.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = m_buffer[i];
        if (m_inString) {
            // The character after a backslash is passed over unread, so an escaped quote does not
            // end the string, even when the backslash was the last byte of the block before.
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            continue;
        }
        if (c == '"') {
            m_inString = true;
            continue;
        }
        if (c != '-' && !(c >= '0' && c <= '9'))
            continue;
        // Takes the whole run of number characters, even one like "1-2" that is no number; judging
        // the syntax is left to the parser.
        qsizetype j = i;
        while (j < n && isNumberChar(m_buffer[j]))
            ++j;
        if (j == n && !last)
            return i; // the number may go on in the next block
        // Only an exponent or some 300 digits take a number beyond double.
        const QByteArrayView digits(m_buffer.constData() + i, j - i);
        if (digits.size() > 300 || digits.contains('e') || digits.contains('E')) {
            QByteArray token = digits.toByteArray();
            // The marked token is copied over the digits in place, so it has to be as long as they
            // were; then the positions in the buffer and the offsets from Tell() stay true.
            if (markHugeNumbers(token))
                std::memcpy(m_buffer.data() + i, token.constData(), std::size_t(token.size()));
        }
        // The loop's own step then lands on the first character after the number.
        i = j - 1;
    }
    return n;
}

// The order matters: a cancel leaves no m_error, and a cancel or a failed first read leaves
// m_content false, so testing for content first would report either as an empty file.
void JsonFileStream::check() const
{
    if (m_cancelled)
        throw JobCancelled();
    if (m_error)
        throw *m_error;
    if (!m_content)
        throw ImportError(ImportError::Kind::emptyFile);
}

ImportError JsonImport::invalid(const QString &why)
{
    return ImportError(ImportError::Kind::invalidJSON, QStringLiteral("Invalid JSON file: ") + why);
}

ImportError JsonImport::invalid(const QString &problem, rapidjson::ParseErrorCode code, std::size_t offset)
{
    // A handler that stops the parse has said why in `problem`, while the parser only knows that
    // it was stopped. The code and offset are used for errors the parser found itself.
    if (!problem.isEmpty())
        return invalid(problem);
    return invalid(QStringLiteral("%1 (at byte %2)").arg(QString::fromUtf8(rapidjson::GetParseError_En(code))).arg(offset));
}

} // namespace dulvo
