#include "Services/Interchange/RecordImport.h"

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Models/StoreWriteGate.h"
#include "Services/Common/StoreReadConnection.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>

#include <rapidjson/error/en.h>
#include <sqlite3.h>

namespace dulvo {

namespace {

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

QByteArray readWhole(QFile &file, JobControl *control = nullptr)
{
    // In one piece where the size is known, without the growing buffer
    // readAll() would leave behind; a piece of a few megabytes at a time.
    QByteArray data;
    const qint64 size = file.size();
    if (file.isSequential() || size <= 0 || size >= std::numeric_limits<qsizetype>::max()) {
        data = file.readAll();
    } else {
        constexpr qint64 kPiece = 4 * 1024 * 1024;
        data.resize(qsizetype(size));
        qint64 done = 0;
        while (done < size) {
            if (control)
                control->checkpoint();
            const qint64 got = file.read(data.data() + done, std::min(kPiece, size - done));
            if (got <= 0)
                break;
            done += got;
        }
        data.truncate(qsizetype(done));
        if (done == size)
            data += file.readAll(); // grew meanwhile
    }
    if (file.error() != QFileDevice::NoError)
        throw ImportError(ImportError::Kind::readFailed, file.errorString());
    return data;
}

ImportFile::Format formatOf(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("json"))
        return ImportFile::Format::json;
    if (ext == QLatin1String("csv"))
        return ImportFile::Format::csv;
    throw ImportError(ImportError::Kind::unsupportedFormat);
}

} // namespace

ImportFile ImportFile::read(const QString &path)
{
    const std::unique_ptr<QFile> file = openFile(path);
    ImportFile out;
    out.data = readWhole(*file);
    out.format = formatOf(path);
    return out;
}

ImportFile ImportFile::open(const QString &path, JobControl *control)
{
    std::unique_ptr<QFile> file = openFile(path);
    ImportFile out;
    out.format = formatOf(path);
    if (out.format == Format::csv)
        out.device = std::move(file);
    else
        out.data = readWhole(*file, control);
    return out;
}

ImportFile ImportFile::fromBytes(QByteArray bytes, Format format)
{
    ImportFile out;
    out.format = format;
    if (format == Format::json) {
        out.data = std::move(bytes);
        return out;
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(std::move(bytes));
    buffer->open(QIODevice::ReadOnly);
    out.device = std::move(buffer);
    return out;
}

void ImportResult::note(const QString &text) { ImportNotes::add(notes, moreNotes, text); }

ImportStore::ImportStore(const QString &storePath, const QUuid &vehicleId, const QString &missing)
    : m_storePath(storePath), m_vehicleId(vehicleId), m_missing(missing)
{
}

ImportStore::~ImportStore()
{
    rollback();
    if (m_written && !m_committed)
        discard();
}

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

namespace {

void execOrFail(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw StoreError(QStringLiteral("The store could not be written: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

bool vehicleStored(sqlite3 *db, qint64 key)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM Vehicle WHERE pk = ?", -1, &st, nullptr) != SQLITE_OK)
        throw StoreError(QStringLiteral("The store could not be read: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    sqlite3_bind_int64(st, 1, key);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw StoreError(QStringLiteral("The store could not be read: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    return rc == SQLITE_ROW;
}

} // namespace

void ImportStore::begin()
{
    if (!m_container) {
        m_container = ModelContainer::open(m_storePath);
        for (Vehicle *v : m_container->mainContext().fetch<Vehicle>())
            if (v->id() == m_vehicleId)
                m_vehicle = v;
        if (!m_vehicle)
            throw ImportError(ImportError::Kind::saveFailed, m_missing);
        // A piece commits without waiting for the disk: the last one does,
        // and with it every piece before.
        execOrFail(m_container->nativeHandle(), "PRAGMA synchronous=NORMAL");
        // A save that fails leaves the piece to be rolled back whole.
        m_container->mainContext().setSavesJoinTransaction(true);
        m_container->mainContext().setReadsProvisionalRows(true);
        m_writer = qint64(QRandomGenerator::global()->generate64() >> 1);
    }
    sqlite3 *db = m_container->nativeHandle();
    execOrFail(db, "BEGIN IMMEDIATE");
    m_inTransaction = true;
    if (!m_written)
        m_keysBefore = storedLastKeys(db);
    // The window may have deleted the vehicle between two pieces.
    if (!vehicleStored(db, m_vehicle->storeKey()))
        throw ImportError(ImportError::Kind::saveFailed, m_missing);
}

void ImportStore::rollback() noexcept
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    sqlite3_exec(m_container->nativeHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

template <class Work> auto ImportStore::inTurn(Work work) -> decltype(work())
{
    try {
        StoreWriteGate::Hold turn;
        begin();
        return work();
    } catch (const StoreError &e) {
        rollback();
        throw ImportError(ImportError::Kind::saveFailed, e.message());
    } catch (...) {
        rollback();
        throw;
    }
}

void ImportStore::writePiece(const std::function<void(ModelContext &, Vehicle &)> &add)
{
    inTurn([&] {
        sqlite3 *db = m_container->nativeHandle();
        const std::array<qint64, kRecordTypeCount> before = storedLastKeys(db);
        add(m_container->mainContext(), *m_vehicle);
        m_container->mainContext().save();
        const std::array<qint64, kRecordTypeCount> after = storedLastKeys(db);
        for (int t = 0; t < kRecordTypeCount; ++t)
            m_container->markProvisional(m_writer, RecordType(t), before[t], after[t]);
        execOrFail(db, "COMMIT");
        m_inTransaction = false;
        m_written = true;
    });
}

std::vector<std::unique_ptr<Record>> ImportStore::releaseSaved(RecordType type)
{
    return m_container ? m_container->mainContext().releaseSaved(type) : std::vector<std::unique_ptr<Record>>();
}

StoreChanges ImportStore::commit(JobControl *control)
{
    if (!m_written)
        return {};
    sqlite3 *db = m_container->nativeHandle();
    try {
        execOrFail(db, "PRAGMA synchronous=FULL"); // this commit waits for the disk, for every piece
    } catch (const StoreError &e) {
        throw ImportError(ImportError::Kind::saveFailed, e.message());
    }
    return inTurn([&] {
        m_vehicle->setUpdatedDate(Clock::now());
        m_container->mainContext().save();
        m_container->confirmProvisional(m_writer);
        if (control)
            control->checkpoint(); // the last moment to give up
        StoreChanges changes;
        changes.after = m_keysBefore;
        changes.upTo = storedLastKeys(db);
        changes.rewritten = {{RecordType::Vehicle, m_vehicle->storeKey()}};
        execOrFail(db, "COMMIT");
        m_inTransaction = false;
        m_committed = true;
        return changes;
    });
}

void ImportStore::discard() noexcept
{
    try {
        sqlite3 *db = m_container->nativeHandle();
        for (bool more = true; more;) {
            StoreWriteGate::Hold turn;
            execOrFail(db, "BEGIN IMMEDIATE");
            m_inTransaction = true;
            more = m_container->discardProvisionalPiece(m_writer);
            execOrFail(db, "COMMIT");
            m_inTransaction = false;
        }
    } catch (...) {
        // Left provisional: the next start takes the rows out.
        rollback();
    }
}

QString ImportNotes::summary(const ImportResult &result, const QString &records)
{
    QString text = QStringLiteral("Imported %1 %2").arg(result.imported).arg(records);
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

QString ImportNotes::question(int fallbacks, const QStringList &notes, int more)
{
    const QString text =
        fallbacks == 1
            ? QStringLiteral("1 cell of this file could not be read. If you import it anyway, that cell will take "
                             "the value named below.")
            : QStringLiteral("%1 cells of this file could not be read. If you import it anyway, those cells will "
                             "take the values named below.")
                  .arg(fallbacks);
    return text + QLatin1Char('\n') + lines(notes, more); // a blank line before the notes
}

namespace {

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
                    if (control && header.size() % CsvImport::kNamesBetweenChecks == 0)
                        control->checkpoint();
                    header.append(CsvReader::normaliseName(name));
                }
                // Without its key column no row could be read: say so rather
                // than reporting an import of nothing.
                if (!header.contains(keyColumn)) {
                    if (header.size() == 1 && header.front().contains(QLatin1Char(';')))
                        throw ImportError(ImportError::Kind::missingHeader,
                                          QStringLiteral("CSV file is separated by semicolons; save it with "
                                                         "commas between the columns and import it again"));
                    throw ImportError(ImportError::Kind::missingHeader, missingHeaderMessage);
                }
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

QByteArray JsonImport::text(const QByteArray &data)
{
    QByteArray text = data;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    if (text.trimmed().isEmpty())
        throw ImportError(ImportError::Kind::emptyFile);
    // JSON text never holds a raw NUL; the reader would take one for the end.
    if (text.contains('\0'))
        throw invalid(QStringLiteral("it holds a NUL byte"));
    // Checked here rather than by RapidJSON, whose check reads past the end
    // of a text that stops inside a character.
    if (!CsvReader::isValidUtf8(text))
        throw ImportError(ImportError::Kind::invalidEncoding, CsvError(CsvError::Kind::invalidEncoding).message());
    return text;
}

ImportError JsonImport::invalid(const QString &why)
{
    return ImportError(ImportError::Kind::invalidJSON, QStringLiteral("Invalid JSON file: ") + why);
}

ImportError JsonImport::invalid(const QString &problem, rapidjson::ParseErrorCode code, std::size_t offset)
{
    if (!problem.isEmpty())
        return invalid(problem);
    return invalid(QStringLiteral("%1 (at byte %2)").arg(QString::fromUtf8(rapidjson::GetParseError_En(code))).arg(offset));
}

} // namespace dulvo
