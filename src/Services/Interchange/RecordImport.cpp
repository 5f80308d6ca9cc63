#include "Services/Interchange/RecordImport.h"

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Models/LongWrite.h"
#include "Models/StoreReadConnection.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

#include <rapidjson/error/en.h>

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

ImportStore::~ImportStore() = default; // an import not kept is undone by its LongWrite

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

void ImportStore::checkVehicle()
{
    if (!m_write->context().isStored(m_vehicle))
        throw ImportError(ImportError::Kind::saveFailed, m_missing);
}

void ImportStore::writePiece(const std::function<void(ModelContext &, Vehicle &)> &add)
{
    guarded([&] {
        add(m_write->context(), *m_vehicle);
        m_write->writePiece([this] { checkVehicle(); });
    });
}

std::vector<std::unique_ptr<Record>> ImportStore::releaseSaved(RecordType type)
{
    return m_write ? m_write->releaseSaved(type) : std::vector<std::unique_ptr<Record>>();
}

StoreChanges ImportStore::commit(JobControl *control)
{
    if (!m_write || !m_write->written())
        return {};
    return guarded([&] {
        return m_write->commit({{RecordType::Vehicle, m_vehicle->storeKey()}},
                               [this] {
                                   checkVehicle();
                                   m_vehicle->setUpdatedDate(Clock::now());
                               },
                               [control] {
                                   if (control)
                                       control->checkpoint(); // the last moment to give up
                               });
    });
}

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
