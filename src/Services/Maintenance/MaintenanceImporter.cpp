#include "Services/Maintenance/MaintenanceImporter.h"

#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/ChunkPipe.h"
#include "Services/Common/StoreWriteConnection.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Interchange/CsvReader.h"

#include <QHash>

#include <functional>
#include <utility>
#include <string_view>

namespace dulvo {

// ---- Errors ---------------------------------------------------------------------

namespace {

const QString &missingHeaderMessage()
{
    static const QString text = QStringLiteral("CSV file has no header row (expected: date, mileage, category, "
                                               "status, jobs, description, cost, currency, performedBy, "
                                               "workshopName, laborHours, notes)");
    return text;
}

} // namespace

MaintenanceImportError::MaintenanceImportError(Kind kind, const QString &message)
    : ImportError(kind, message.isEmpty() && kind == Kind::missingHeader ? missingHeaderMessage() : message)
{
}

MaintenanceImportError MaintenanceImportError::fromCsv(const CsvError &error)
{
    return MaintenanceImportError(ImportError::fromCsv(error));
}

// ---- CSV ------------------------------------------------------------------------

namespace {

// The recognised columns of one header.
struct CsvColumns {
    explicit CsvColumns(const QStringList &h)
        : date(h, {u"date"}), mileage(h, {u"mileage"}), category(h, {u"category"}), status(h, {u"status"}),
          jobs(h, {u"jobs"}), description(h, {u"description", u"notes_short"}), cost(h, {u"cost"}),
          currency(h, {u"currency"}), performedBy(h, {u"performedby", u"performer"}),
          workshopName(h, {u"workshopname", u"workshop", u"garage"}), laborHours(h, {u"laborhours"}),
          notes(h, {u"notes"})
    {
    }
    CsvColumn date, mileage, category, status, jobs, description, cost, currency, performedBy, workshopName,
        laborHours, notes;
};

std::optional<QString> textOf(std::optional<QStringView> cell)
{
    return cell ? std::optional<QString>(cell->toString()) : std::nullopt;
}

// A jobs cell: names separated by ';' or '|', each trimmed, empty ones dropped.
QStringList jobNames(QStringView cell)
{
    QStringList names;
    for (QStringView piece : cell.tokenize(u';')) {
        for (QStringView name : piece.tokenize(u'|')) {
            name = CsvReader::trimSpaces(name);
            if (!name.isEmpty())
                names.append(name.toString());
        }
    }
    return names;
}

// A number cell of a row: its value, or none; a cell with text that gave
// no value is remembered by its field's name and text.
template <class Read>
auto numberOfRow(const CsvColumn &column, const CsvRow &row, const char *field, Read read,
                 std::vector<std::pair<QString, QString>> &unread) -> decltype(read(QStringView()))
{
    auto v = column.value(row, read);
    if (!v) {
        if (std::optional<QStringView> text = column.view(row); text && !text->isEmpty())
            unread.emplace_back(QString::fromLatin1(field), text->toString());
    }
    return v;
}

std::optional<qint64> readMileage(QStringView t) { return CsvReader::readWholeNumber(t); }
std::optional<Decimal> readCost(QStringView t) { return CsvReader::readAmount(t); }
std::optional<double> readHours(QStringView t) { return CsvReader::readNumber(t); }

// The record of one row; none when its date cell is missing or empty.
std::optional<MaintenanceImportEvent> eventOfRow(const CsvColumns &c, const CsvRow &row)
{
    const std::optional<QStringView> day = c.date.view(row);
    if (!day || day->isEmpty())
        return std::nullopt;
    MaintenanceImportEvent e;
    e.source = row.line();
    e.fromCsv = true;
    e.date = day->toString();
    e.mileage = numberOfRow(c.mileage, row, "mileage", readMileage, e.unreadNumbers);
    e.category = textOf(c.category.view(row));
    e.status = textOf(c.status.view(row));
    if (std::optional<QStringView> cell = c.jobs.view(row); cell && !cell->isEmpty())
        e.jobs = jobNames(*cell);
    e.description = textOf(c.description.view(row));
    e.cost = numberOfRow(c.cost, row, "cost", readCost, e.unreadNumbers);
    e.currency = textOf(c.currency.view(row));
    e.performedBy = textOf(c.performedBy.view(row));
    e.workshopName = textOf(c.workshopName.view(row));
    e.laborHours = numberOfRow(c.laborHours, row, "labor hours", readHours, e.unreadNumbers);
    e.notes = textOf(c.notes.view(row));
    return e;
}

QString noDateNote(const CsvRow &row)
{
    return CsvImport::lineLabel(row) + QStringLiteral(" has no date; it was left out");
}

// Reads a maintenance CSV file (its bytes, or the device it is read from) row
// by row: the header, then each row's cells as slices of its text. Throws
// ImportError.
template <class Source>
void readCsvRows(Source &source, const std::function<void(const CsvColumns &, const CsvRow &)> &onRow)
{
    std::optional<CsvColumns> columns;
    CsvImport::readRows(
        source, u"date", missingHeaderMessage(), [&](const QStringList &header) { columns.emplace(header); },
        [&](const CsvRow &row) { onRow(*columns, row); });
}

} // namespace

std::vector<MaintenanceImportEvent> MaintenanceImporter::parseCSV(const QByteArray &data)
{
    return asImportError<MaintenanceImportError>([&] {
        std::vector<MaintenanceImportEvent> events;
        events.reserve(std::size_t(data.count('\n')));
        readCsvRows(data, [&](const CsvColumns &columns, const CsvRow &row) {
            if (std::optional<MaintenanceImportEvent> e = eventOfRow(columns, row))
                events.push_back(std::move(*e));
        });
        return events;
    });
}

// ---- JSON -----------------------------------------------------------------------

namespace {

// The fields of each record in the "events" list; amounts keep their digits.
class EventsHandler : public JsonRecordList<EventsHandler> {
public:
    EventsHandler() : JsonRecordList("events", "event") {}

    std::vector<MaintenanceImportEvent> events;

    void beginRecord()
    {
        events.emplace_back();
        events.back().source = records;
        m_hasDate = false;
        m_field = Field::unknown;
    }
    void recordKey(std::string_view k);
    bool recordValue(JsonValue kind, std::string_view text);
    bool listValue(JsonValue kind, std::string_view text)
    {
        if (kind != JsonValue::string)
            return fail(QStringLiteral("\"jobs\" of %1 holds something other than text").arg(recordLabel()));
        events.back().jobs->append(QString::fromUtf8(text.data(), qsizetype(text.size())));
        return true;
    }
    bool endRecord()
    {
        if (!m_hasDate)
            return fail(QStringLiteral("%1 has no \"date\"").arg(recordLabel()));
        return true;
    }

private:
    enum class Field {
        unknown, date, mileage, category, status, jobs, description, cost, currency, performedBy, workshopName,
        laborHours, notes
    };

    Field m_field = Field::unknown;
    bool m_hasDate = false;
};

void EventsHandler::recordKey(std::string_view k)
{
    static const std::pair<std::string_view, Field> fields[] = {
        {"date", Field::date},         {"mileage", Field::mileage},
        {"category", Field::category}, {"status", Field::status},
        {"jobs", Field::jobs},         {"description", Field::description},
        {"cost", Field::cost},         {"currency", Field::currency},
        {"performedBy", Field::performedBy}, {"workshopName", Field::workshopName},
        {"laborHours", Field::laborHours},   {"notes", Field::notes},
    };
    m_field = fieldOf(k, fields);
}

bool EventsHandler::recordValue(JsonValue kind, std::string_view text)
{
    MaintenanceImportEvent &e = events.back();
    const bool isNull = kind == JsonValue::null; // null counts as absent
    auto textField = [&](std::optional<QString> &target) { return readText(target, kind, text); };
    auto numberText = [&]() -> QString { return QString::fromLatin1(text.data(), qsizetype(text.size())); };
    auto amount = [&](auto &target, const char *label, auto read) {
        return readNumber(target, kind, text, label, read, e.unreadNumbers);
    };

    switch (m_field) {
    case Field::date:
        if (isNull) {
            m_hasDate = false;
            return true;
        }
        if (kind != JsonValue::string)
            return wrongType("text");
        e.date = QString::fromUtf8(text.data(), qsizetype(text.size()));
        m_hasDate = true;
        return true;
    case Field::mileage:
        if (isNull) {
            e.mileage.reset();
            return true;
        }
        if (kind != JsonValue::number || !(e.mileage = CsvReader::readWholeNumber(numberText())))
            return wrongType("a whole number");
        return true;
    case Field::cost:
        return amount(e.cost, "cost", [](const QString &t) { return CsvReader::readAmountText(t); });
    case Field::laborHours:
        return amount(e.laborHours, "labor hours", [](const QString &t) { return CsvReader::readNumberText(t); });
    case Field::jobs:
        if (isNull) {
            e.jobs.reset();
            return true;
        }
        if (kind != JsonValue::array)
            return wrongType("a list");
        e.jobs = QStringList();
        openList();
        return true;
    case Field::category:
        return textField(e.category);
    case Field::status:
        return textField(e.status);
    case Field::description:
        return textField(e.description);
    case Field::currency:
        return textField(e.currency);
    case Field::performedBy:
        return textField(e.performedBy);
    case Field::workshopName:
        return textField(e.workshopName);
    case Field::notes:
        return textField(e.notes);
    case Field::unknown:
        return skip(kind);
    }
    return true;
}

} // namespace

std::vector<MaintenanceImportEvent> MaintenanceImporter::parseJSON(const QByteArray &data)
{
    return asImportError<MaintenanceImportError>(
        [&] { return JsonImport::parse<EventsHandler>(data, "events").events; });
}

// ---- Records ----------------------------------------------------------------------

namespace {

// One record as a source gives it, as views of the source's text.
struct EventSource {
    QStringView date;
    std::optional<qint64> mileage;
    std::optional<QStringView> category, status, description, currency, performedBy, workshopName, notes;
    QStringList jobs; // trimmed names, none empty
    std::optional<Decimal> cost;
    std::optional<double> laborHours;
};

// Texts that come again and again in one file (currencies, workshops, job
// lists) share one copy across its records.
template <class T> class RecentValues {
public:
    template <class Make> T get(QStringView key, Make make)
    {
        for (const auto &[k, v] : m_entries)
            if (k == key)
                return v;
        T value = make();
        if (key.size() <= 64) {
            if (m_entries.size() == 8)
                m_entries.erase(m_entries.begin());
            m_entries.emplace_back(key.toString(), value);
        }
        return value;
    }

private:
    std::vector<std::pair<QString, T>> m_entries;
};

struct SharedTexts {
    RecentValues<QString> currencies, workshops;
    RecentValues<QStringList> jobs;
    QHash<qint64, QDateTime> days; // the start of each day read, by its Julian day

    QDateTime startOfDay(QDate day)
    {
        auto it = days.constFind(day.toJulianDay());
        if (it == days.constEnd())
            it = days.insert(day.toJulianDay(), Clock::startOfDay(day));
        return *it;
    }
};

// Texts many records hold, made once so that the records share them.
struct CommonTexts {
    QString appointment = QString::fromLatin1("appointment");
    QString completed = QString::fromLatin1("completed");
    QString gbp = QString::fromLatin1("GBP");
};

const CommonTexts &commonTexts()
{
    static const CommonTexts texts;
    return texts;
}

std::unique_ptr<MaintenanceEvent> buildEvent(const EventSource &e, SharedTexts *shared)
{
    const std::optional<QDate> day = CsvReader::readDay(e.date);
    if (!day)
        return nullptr;
    const QDateTime date = shared ? shared->startOfDay(*day) : Clock::startOfDay(*day); // the local calendar day

    MaintenanceCategory category = MaintenanceCategory::other;
    if (auto raw = e.category ? enumFromRawAnyCase<MaintenanceCategory>(*e.category) : std::nullopt) {
        category = *raw;
    } else {
        const std::vector<MaintenanceCategory> fromJobs = MaintenanceJobCatalog::categories(e.jobs);
        if (!fromJobs.empty())
            category = fromJobs.front();
    }

    const auto is = [](std::optional<QStringView> text, QLatin1StringView word) {
        return text && text->compare(word, Qt::CaseInsensitive) == 0;
    };
    PerformedBy performer;
    if (is(e.performedBy, QLatin1StringView("diy")))
        performer = PerformedBy::diy;
    else if (is(e.performedBy, QLatin1StringView("garage")))
        performer = PerformedBy::garage;
    else
        performer = e.workshopName && !e.workshopName->isEmpty() ? PerformedBy::garage : PerformedBy::diy;

    const bool appointment = is(e.status, QLatin1StringView("appointment"));

    const auto recent = [shared](RecentValues<QString> SharedTexts::*cache, QStringView text) {
        return shared ? (shared->*cache).get(text, [text] { return text.toString(); }) : text.toString();
    };
    QString currency = e.currency ? recent(&SharedTexts::currencies, *e.currency) : commonTexts().gbp;
    auto event = std::make_unique<MaintenanceEvent>(
        date, e.mileage.value_or(0), category, e.description ? trimmedHorizontally(*e.description, LineBreaks::trim).toString() : QString(),
        e.cost.value_or(Decimal()), currency, performer);
    event->setJobs(e.jobs);
    event->setStatusRawValue(appointment ? commonTexts().appointment : commonTexts().completed);
    event->setWorkshopName(e.workshopName ? recent(&SharedTexts::workshops, *e.workshopName) : QString());
    event->setLaborHours(e.laborHours.value_or(0.0));
    event->setNotes(e.notes ? e.notes->toString() : QString());
    return event;
}

std::optional<QStringView> viewOf(const std::optional<QString> &text)
{
    return text ? std::optional<QStringView>(*text) : std::nullopt;
}

// What could not be read of one record: its date, when that refused it, or
// the number cells read as no value.
void noteUnread(MaintenanceImporter::Result &result, const QString &where, QStringView date, bool skipped,
                const std::vector<std::pair<QString, QString>> &unread)
{
    if (skipped) {
        result.note(where + QStringLiteral(": date %1 %2; skipped")
                                .arg(ImportNotes::quoted(date.toString()), CsvReader::dayProblem(date)));
        return;
    }
    for (const auto &[field, text] : unread) {
        if (text.isEmpty())
            result.note(where + QStringLiteral(": %1 is a number beyond range; used 0").arg(field));
        else
            result.note(where + QStringLiteral(": %1 %2 is not a number; used 0").arg(field, ImportNotes::quoted(text)));
    }
}

} // namespace

std::unique_ptr<MaintenanceEvent> MaintenanceImporter::makeEvent(const MaintenanceImportEvent &e, Result *result)
{
    EventSource source;
    source.date = e.date;
    source.mileage = e.mileage;
    source.category = viewOf(e.category);
    source.status = viewOf(e.status);
    source.description = viewOf(e.description);
    source.currency = viewOf(e.currency);
    source.performedBy = viewOf(e.performedBy);
    source.workshopName = viewOf(e.workshopName);
    source.notes = viewOf(e.notes);
    if (e.jobs) {
        for (const QString &job : *e.jobs) {
            const QStringView name = CsvReader::trimSpaces(job);
            if (!name.isEmpty())
                source.jobs.append(name.toString());
        }
    }
    source.cost = e.cost;
    source.laborHours = e.laborHours;
    std::unique_ptr<MaintenanceEvent> record = buildEvent(source, nullptr);
    if (result) {
        const QString where = (e.fromCsv ? QStringLiteral("Line %1") : QStringLiteral("Event %1")).arg(e.source);
        noteUnread(*result, where, e.date, !record, e.unreadNumbers);
    }
    return record;
}

MaintenanceImporter::Prepared::Prepared() = default;
MaintenanceImporter::Prepared::Prepared(Prepared &&) noexcept = default;
MaintenanceImporter::Prepared &MaintenanceImporter::Prepared::operator=(Prepared &&) noexcept = default;
MaintenanceImporter::Prepared::~Prepared() = default;

MaintenanceImporter::Result MaintenanceImporter::commit(Prepared prepared, Vehicle &vehicle,
                                                        ModelContext &context)
{
    Result result = prepared.result;
    try {
        UnitOfWork::run(context, [&] {
            for (std::unique_ptr<MaintenanceEvent> &record : prepared.records) {
                vehicle.appendMaintenanceEvent(context.insert(std::move(record)));
                ++result.imported;
            }
            decltype(prepared.records)().swap(prepared.records); // its room too, before the save
            vehicle.setUpdatedDate(Clock::now());
        });
    } catch (const StoreError &e) {
        // The context has gone back to its last saved state: nothing of
        // this import stays behind.
        throw MaintenanceImportError(MaintenanceImportError::Kind::saveFailed, e.message());
    }
    return result;
}

namespace {

// A record made from the file, or one more refused.
void addRecord(MaintenanceImporter::Prepared &pending, std::unique_ptr<MaintenanceEvent> record)
{
    if (record)
        pending.records.push_back(std::move(record));
    else
        ++pending.result.skipped;
}

} // namespace

MaintenanceImporter::Result MaintenanceImporter::insert(const std::vector<MaintenanceImportEvent> &events,
                                                        Vehicle &vehicle, ModelContext &context)
{
    Prepared pending;
    pending.records.reserve(events.size());
    for (const MaintenanceImportEvent &e : events)
        addRecord(pending, makeEvent(e, &pending.result));
    return commit(std::move(pending), vehicle, context);
}

MaintenanceImporter::Result MaintenanceImporter::importEvents(const QString &path, Vehicle &vehicle,
                                                              ModelContext &context)
{
    return commit(prepare(path), vehicle, context);
}

MaintenanceImporter::Prepared MaintenanceImporter::prepare(const QString &path, JobControl *control)
{
    return readRecords(path, control, {});
}

MaintenanceImporter::Prepared MaintenanceImporter::readRecords(const QString &path, JobControl *control,
                                                               const std::function<void(Prepared &)> &flush)
{
    // Hands the records made so far to `flush` once a chunk is full.
    const auto made = [&flush](Prepared &pending) {
        if (flush && pending.records.size() >= kStoreChunk)
            flush(pending);
    };
    return asImportError<MaintenanceImportError>([&] {
        // Reading the file is the first tenth, making the records the rest.
        checkpoint(control, 0.0);
        ImportFile file = ImportFile::open(path);
        checkpoint(control, 0.1);
        Prepared pending;
        if (file.format == ImportFile::Format::json) {
            const std::vector<MaintenanceImportEvent> events = parseJSON(file.data);
            file.data = QByteArray(); // not needed once parsed
            checkpoint(control, 0.5);
            pending.records.reserve(flush ? std::min(events.size(), kStoreChunk) : events.size());
            for (std::size_t i = 0; i < events.size(); ++i) {
                addRecord(pending, makeEvent(events[i], &pending.result));
                made(pending);
                if (control && i % 256 == 0)
                    control->checkpoint(0.5 + 0.5 * double(i) / double(events.size()));
            }
            checkpoint(control, 1.0);
            return pending;
        }

        // Records are made straight from the cells as their rows are read,
        // a block of the file at a time; they reach the context only once
        // the whole file has been read without error.
        QFile &device = *file.device;
        const double size = double(std::max<qint64>(1, device.size()));
        qsizetype rowsRead = 0;
        SharedTexts shared;
        std::vector<std::pair<QString, QString>> unread;
        readCsvRows(device, [&](const CsvColumns &c, const CsvRow &row) {
            if (control && ++rowsRead % 256 == 0)
                control->checkpoint(0.1 + 0.9 * std::min(1.0, double(device.pos()) / size));
            const std::optional<QStringView> day = c.date.view(row);
            if (!day || day->isEmpty()) {
                pending.result.note(noDateNote(row));
                return;
            }
            unread.clear();
            EventSource e;
            e.date = *day;
            e.mileage = numberOfRow(c.mileage, row, "mileage", readMileage, unread);
            e.category = c.category.view(row);
            e.status = c.status.view(row);
            if (std::optional<QStringView> cell = c.jobs.view(row); cell && !cell->isEmpty())
                e.jobs = shared.jobs.get(*cell, [cell] { return jobNames(*cell); });
            e.description = c.description.view(row);
            e.cost = numberOfRow(c.cost, row, "cost", readCost, unread);
            e.currency = c.currency.view(row);
            e.performedBy = c.performedBy.view(row);
            e.workshopName = c.workshopName.view(row);
            e.laborHours = numberOfRow(c.laborHours, row, "labor hours", readHours, unread);
            e.notes = c.notes.view(row);
            std::unique_ptr<MaintenanceEvent> record = buildEvent(e, &shared);
            if (!record || !unread.empty())
                noteUnread(pending.result, CsvImport::lineLabel(row), e.date, !record, unread);
            addRecord(pending, std::move(record));
            made(pending);
        });
        checkpoint(control, 1.0);
        return pending;
    });
}

MaintenanceImporter::Stored MaintenanceImporter::store(const QString &path, const QUuid &vehicleId,
                                                       const QString &storePath, JobControl *control)
{
    return storeForVehicle<Stored, MaintenanceImportError>(
        storePath, vehicleId, control, QStringLiteral("The vehicle is no longer in the store."),
        [&](ModelContext &context, Vehicle &vehicle) {
            // The file is read and its records made on a thread of its own
            // while this one saves them, a chunk at a time, into the
            // connection's one transaction; each chunk saved is let go of, so
            // the import holds no more than a few chunks of records.
            using Chunk = std::vector<std::unique_ptr<MaintenanceEvent>>;
            int imported = 0;
            const auto save = [&](Chunk records) {
                for (std::unique_ptr<MaintenanceEvent> &record : records) {
                    vehicle.appendMaintenanceEvent(context.insert(std::move(record)));
                    ++imported;
                }
                records.clear();
                context.save();
                return context.releaseSaved(RecordType::MaintenanceEvent);
            };
            Prepared rest = pipelined<Chunk>(
                2,
                [&](const std::function<void(Chunk)> &hand) {
                    return readRecords(path, control, [&hand](Prepared &pending) {
                        Chunk full = std::move(pending.records);
                        pending.records = Chunk();
                        pending.records.reserve(kStoreChunk);
                        hand(std::move(full));
                    });
                },
                save);
            save(std::move(rest.records));
            vehicle.setUpdatedDate(Clock::now());
            context.save();
            Result result = rest.result;
            result.imported = imported;
            return result;
        });
}

QString MaintenanceImporter::resultMessage(const Result &result)
{
    QString text = QStringLiteral("Imported %1 events").arg(result.imported);
    if (result.skipped >= 1)
        text += QStringLiteral(" · Skipped %1").arg(result.skipped);
    return text + ImportNotes::lines(result.notes, result.moreNotes);
}

QString MaintenanceImporter::failureMessage(const QString &description)
{
    return QStringLiteral("Import failed: ") + description;
}

} // namespace dulvo
