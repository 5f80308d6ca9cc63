#include "Services/Maintenance/MaintenanceImporter.h"

#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Common/TextRules.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/UnitOfWork.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Interchange/JsonNumberText.h"

#include <QFile>
#include <QFileInfo>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <functional>
#include <string_view>

namespace dulvo {

// ---- Errors ---------------------------------------------------------------------

namespace {

QString fixedMessage(MaintenanceImportError::Kind kind)
{
    using Kind = MaintenanceImportError::Kind;
    switch (kind) {
    case Kind::unsupportedFormat:
        return QStringLiteral("Unsupported file format. Use .json or .csv");
    case Kind::missingHeader:
        return QStringLiteral("CSV file has no header row (expected: date, mileage, category, status, jobs, "
                              "description, cost, currency, performedBy, workshopName, laborHours, notes)");
    case Kind::emptyFile:
        return QStringLiteral("File is empty");
    default:
        return QString();
    }
}

} // namespace

MaintenanceImportError::MaintenanceImportError(Kind kind, const QString &message)
    : UserError(message.isEmpty() ? fixedMessage(kind) : message), m_kind(kind)
{
}

MaintenanceImportError MaintenanceImportError::fromCsv(const CsvError &error)
{
    switch (error.kind()) {
    case CsvError::Kind::emptyFile:
        return MaintenanceImportError(Kind::emptyFile);
    case CsvError::Kind::invalidEncoding:
        return MaintenanceImportError(Kind::invalidEncoding, error.message());
    case CsvError::Kind::unclosedQuote:
        return MaintenanceImportError(Kind::unclosedQuote, error.message());
    }
    return MaintenanceImportError(Kind::invalidEncoding, error.message());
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

// The record of one row; none when its date cell is missing or empty.
std::optional<MaintenanceImportEvent> eventOfRow(const CsvColumns &c, const CsvRow &row)
{
    const std::optional<QStringView> day = c.date.view(row);
    if (!day || day->isEmpty())
        return std::nullopt;
    MaintenanceImportEvent e;
    e.date = day->toString();
    e.mileage = c.mileage.value(row, [](QStringView t) { return CsvReader::readWholeNumber(t); });
    e.category = textOf(c.category.view(row));
    e.status = textOf(c.status.view(row));
    if (std::optional<QStringView> cell = c.jobs.view(row); cell && !cell->isEmpty())
        e.jobs = jobNames(*cell);
    e.description = textOf(c.description.view(row));
    e.cost = c.cost.value(row, [](QStringView t) { return CsvReader::readAmount(t); });
    e.currency = textOf(c.currency.view(row));
    e.performedBy = textOf(c.performedBy.view(row));
    e.workshopName = textOf(c.workshopName.view(row));
    e.laborHours = c.laborHours.value(row, [](QStringView t) { return CsvReader::readNumber(t); });
    e.notes = textOf(c.notes.view(row));
    return e;
}

// Reads a maintenance CSV file row by row: the header, then each row's cells
// as slices of its text.
void readCsvRows(const QByteArray &data, const std::function<void(const CsvColumns &, const CsvRow &)> &onRow)
{
    std::optional<CsvColumns> columns;
    try {
        CsvReader::readRowSlices(
            data,
            [&](const QStringList &header) {
                // Without its key column no row could be read: say so rather
                // than reporting an import of nothing.
                if (!header.contains(QStringLiteral("date")))
                    throw MaintenanceImportError(MaintenanceImportError::Kind::missingHeader);
                columns.emplace(header);
            },
            [&](const CsvRow &row) { onRow(*columns, row); });
    } catch (const CsvError &e) {
        throw MaintenanceImportError::fromCsv(e);
    }
}

} // namespace

std::vector<MaintenanceImportEvent> MaintenanceImporter::parseCSV(const QByteArray &data)
{
    std::vector<MaintenanceImportEvent> events;
    events.reserve(std::size_t(data.count('\n')));
    readCsvRows(data, [&](const CsvColumns &columns, const CsvRow &row) {
        if (std::optional<MaintenanceImportEvent> e = eventOfRow(columns, row))
            events.push_back(std::move(*e));
    });
    return events;
}

// ---- JSON -----------------------------------------------------------------------

namespace {

// Reads the document as a stream of events: numbers arrive as their text, so
// amounts keep their digits; what the records do not use is skipped; nothing
// recurses, whatever the nesting.
class EventsHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, EventsHandler> {
public:
    std::vector<MaintenanceImportEvent> events;
    bool sawEvents = false;
    QString problem; // why the handler stopped the parse

    bool Null() { return value(Kind::null, {}); }
    bool Bool(bool) { return value(Kind::other, {}); }
    bool Int(int) { return value(Kind::other, {}); }
    bool Uint(unsigned) { return value(Kind::other, {}); }
    bool Int64(int64_t) { return value(Kind::other, {}); }
    bool Uint64(uint64_t) { return value(Kind::other, {}); }
    bool Double(double) { return value(Kind::other, {}); }
    bool RawNumber(const char *s, rapidjson::SizeType n, bool)
    {
        const std::string_view text(s, n);
        return value(text == kHugeNumber ? Kind::hugeNumber : Kind::number, text);
    }
    bool String(const char *s, rapidjson::SizeType n, bool) { return value(Kind::string, {s, n}); }
    bool StartObject() { return value(Kind::object, {}); }
    bool StartArray() { return value(Kind::array, {}); }
    bool Key(const char *s, rapidjson::SizeType n, bool);
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool EndArray(rapidjson::SizeType) { return end(); }

private:
    enum class Kind { null, number, hugeNumber, string, object, array, other };
    enum class Where { top, root, eventList, event, jobList, done };
    enum class Field {
        unknown, events, date, mileage, category, status, jobs, description, cost, currency,
        performedBy, workshopName, laborHours, notes
    };

    bool value(Kind kind, std::string_view text);
    bool eventField(Kind kind, std::string_view text);
    bool end();
    bool fail(const QString &why)
    {
        problem = why;
        return false;
    }
    QString fieldName() const { return QString::fromUtf8(m_key.data(), qsizetype(m_key.size())); }
    QString eventLabel() const { return QStringLiteral("event %1").arg(events.size()); }
    bool wrongType(const char *expected)
    {
        return fail(QStringLiteral("\"%1\" of %2 is not %3").arg(fieldName(), eventLabel(), QLatin1String(expected)));
    }

    Where m_where = Where::top;
    Field m_field = Field::unknown;
    std::string m_key;
    int m_skipDepth = 0; // inside a container nobody reads
    bool m_hasDate = false;
};

bool EventsHandler::Key(const char *s, rapidjson::SizeType n, bool)
{
    if (m_skipDepth > 0)
        return true;
    m_key.assign(s, n);
    const std::string_view k(m_key);
    if (m_where == Where::root) {
        m_field = k == "events" ? Field::events : Field::unknown;
        return true;
    }
    static const std::pair<std::string_view, Field> fields[] = {
        {"date", Field::date},         {"mileage", Field::mileage},
        {"category", Field::category}, {"status", Field::status},
        {"jobs", Field::jobs},         {"description", Field::description},
        {"cost", Field::cost},         {"currency", Field::currency},
        {"performedBy", Field::performedBy}, {"workshopName", Field::workshopName},
        {"laborHours", Field::laborHours},   {"notes", Field::notes},
    };
    m_field = Field::unknown;
    for (const auto &[name, field] : fields)
        if (k == name)
            m_field = field;
    return true;
}

bool EventsHandler::value(Kind kind, std::string_view text)
{
    if (m_skipDepth > 0) {
        if (kind == Kind::object || kind == Kind::array)
            ++m_skipDepth;
        return true;
    }
    switch (m_where) {
    case Where::top:
        if (kind != Kind::object)
            return fail(QStringLiteral("the document is not an object"));
        m_where = Where::root;
        return true;
    case Where::root:
        if (m_field == Field::events) {
            if (kind != Kind::array)
                return fail(QStringLiteral("\"events\" is not a list"));
            events.clear();
            sawEvents = true;
            m_where = Where::eventList;
            return true;
        }
        if (kind == Kind::object || kind == Kind::array)
            m_skipDepth = 1;
        return true;
    case Where::eventList:
        if (kind != Kind::object)
            return fail(QStringLiteral("event %1 is not an object").arg(events.size() + 1));
        events.emplace_back();
        m_hasDate = false;
        m_field = Field::unknown;
        m_where = Where::event;
        return true;
    case Where::event:
        return eventField(kind, text);
    case Where::jobList:
        if (kind != Kind::string)
            return fail(QStringLiteral("\"jobs\" of %1 holds something other than text").arg(eventLabel()));
        events.back().jobs->append(QString::fromUtf8(text.data(), qsizetype(text.size())));
        return true;
    case Where::done:
        break;
    }
    return fail(QStringLiteral("unexpected content"));
}

bool EventsHandler::eventField(Kind kind, std::string_view text)
{
    MaintenanceImportEvent &e = events.back();
    const bool isNull = kind == Kind::null; // null counts as absent

    auto textField = [&](std::optional<QString> &target) {
        if (isNull) {
            target.reset();
            return true;
        }
        if (kind != Kind::string)
            return wrongType("text");
        target = QString::fromUtf8(text.data(), qsizetype(text.size()));
        return true;
    };
    auto numberText = [&]() -> QString { return QString::fromLatin1(text.data(), qsizetype(text.size())); };

    switch (m_field) {
    case Field::date:
        if (isNull) {
            m_hasDate = false;
            return true;
        }
        if (kind != Kind::string)
            return wrongType("text");
        e.date = QString::fromUtf8(text.data(), qsizetype(text.size()));
        m_hasDate = true;
        return true;
    case Field::mileage:
        if (isNull) {
            e.mileage.reset();
            return true;
        }
        if (kind != Kind::number || !(e.mileage = CsvReader::readWholeNumber(numberText())))
            return wrongType("a whole number");
        return true;
    case Field::cost:
    case Field::laborHours:
        if (isNull) {
            if (m_field == Field::cost)
                e.cost.reset();
            else
                e.laborHours.reset();
            return true;
        }
        if (kind != Kind::number && kind != Kind::hugeNumber)
            return wrongType("a number");
        // Numbers beyond the range of double count as none.
        if (kind == Kind::hugeNumber) {
            if (m_field == Field::cost)
                e.cost.reset();
            else
                e.laborHours.reset();
        } else if (m_field == Field::cost)
            e.cost = CsvReader::readAmountText(numberText());
        else
            e.laborHours = CsvReader::readNumberText(numberText());
        return true;
    case Field::jobs:
        if (isNull) {
            e.jobs.reset();
            return true;
        }
        if (kind != Kind::array)
            return wrongType("a list");
        e.jobs = QStringList();
        m_where = Where::jobList;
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
    case Field::events:
        if (kind == Kind::object || kind == Kind::array)
            m_skipDepth = 1;
        return true;
    }
    return true;
}

bool EventsHandler::end()
{
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return true;
    }
    switch (m_where) {
    case Where::jobList:
        m_where = Where::event;
        return true;
    case Where::event:
        if (!m_hasDate)
            return fail(QStringLiteral("%1 has no \"date\"").arg(eventLabel()));
        m_where = Where::eventList;
        return true;
    case Where::eventList:
        m_where = Where::root;
        m_field = Field::unknown;
        return true;
    case Where::root:
        m_where = Where::done;
        return true;
    default:
        return fail(QStringLiteral("unexpected content"));
    }
}

MaintenanceImportError invalidJSON(const QString &why)
{
    return MaintenanceImportError(MaintenanceImportError::Kind::invalidJSON,
                                  QStringLiteral("Invalid JSON file: ") + why);
}

} // namespace

std::vector<MaintenanceImportEvent> MaintenanceImporter::parseJSON(const QByteArray &data)
{
    QByteArray text = data;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    if (text.trimmed().isEmpty())
        throw MaintenanceImportError(MaintenanceImportError::Kind::emptyFile);
    // JSON text never holds a raw NUL; the reader would take one for the end.
    if (text.contains('\0'))
        throw invalidJSON(QStringLiteral("it holds a NUL byte"));
    // Checked here rather than by RapidJSON, whose check reads past the end
    // of a text that stops inside a character.
    if (!CsvReader::isValidUtf8(text))
        throw MaintenanceImportError(MaintenanceImportError::Kind::invalidEncoding,
                                     CsvError(CsvError::Kind::invalidEncoding).message());

    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    EventsHandler handler;
    rapidjson::ParseResult result;
    {
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text.constData());
        result = reader.Parse<flags>(stream, handler);
    }
    if (result.Code() == rapidjson::kParseErrorNumberTooBig && markHugeNumbers(text)) {
        handler = EventsHandler();
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text.constData());
        result = reader.Parse<flags>(stream, handler);
    }
    if (result.IsError()) {
        if (!handler.problem.isEmpty())
            throw invalidJSON(handler.problem);
        throw invalidJSON(QStringLiteral("%1 (at byte %2)")
                              .arg(QString::fromUtf8(rapidjson::GetParseError_En(result.Code())))
                              .arg(result.Offset()));
    }
    if (!handler.sawEvents)
        throw invalidJSON(QStringLiteral("the document has no \"events\" list"));
    return std::move(handler.events);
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
};

std::unique_ptr<MaintenanceEvent> buildEvent(const EventSource &e, SharedTexts *shared)
{
    const std::optional<QDateTime> date = CsvReader::readDate(e.date);
    if (!date)
        return nullptr;

    MaintenanceCategory category = MaintenanceCategory::other;
    if (auto raw = e.category ? enumFromRaw<MaintenanceCategory>(e.category->toString().toLower()) : std::nullopt) {
        category = *raw;
    } else {
        const std::vector<MaintenanceCategory> fromJobs = MaintenanceJobCatalog::categories(e.jobs);
        if (!fromJobs.empty())
            category = fromJobs.front();
    }

    const auto is = [](std::optional<QStringView> text, QLatin1StringView word) {
        return text && text->toString().toLower() == word;
    };
    PerformedBy performer;
    if (is(e.performedBy, QLatin1StringView("diy")))
        performer = PerformedBy::diy;
    else if (is(e.performedBy, QLatin1StringView("garage")))
        performer = PerformedBy::garage;
    else
        performer = e.workshopName && !e.workshopName->isEmpty() ? PerformedBy::garage : PerformedBy::diy;

    const bool appointment = is(e.status, QLatin1StringView("appointment"));

    const auto sharedText = [shared](RecentValues<QString> SharedTexts::*cache, QStringView text) {
        return shared ? (shared->*cache).get(text, [text] { return text.toString(); }) : text.toString();
    };
    QString currency = e.currency ? sharedText(&SharedTexts::currencies, *e.currency) : QStringLiteral("GBP");
    auto event = std::make_unique<MaintenanceEvent>(
        *date, e.mileage.value_or(0), category, e.description ? trimmedHorizontally(*e.description, LineBreaks::trim).toString() : QString(),
        e.cost.value_or(Decimal()), currency, performer);
    event->setJobs(e.jobs);
    event->setStatusRawValue(appointment ? QStringLiteral("appointment") : QStringLiteral("completed"));
    event->setWorkshopName(e.workshopName ? sharedText(&SharedTexts::workshops, *e.workshopName) : QString());
    event->setLaborHours(e.laborHours.value_or(0.0));
    event->setNotes(e.notes ? e.notes->toString() : QString());
    return event;
}

std::optional<QStringView> viewOf(const std::optional<QString> &text)
{
    return text ? std::optional<QStringView>(*text) : std::nullopt;
}

} // namespace

std::unique_ptr<MaintenanceEvent> MaintenanceImporter::makeEvent(const MaintenanceImportEvent &e)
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
    return buildEvent(source, nullptr);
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
            prepared.records.clear();
            vehicle.setUpdatedDate(Clock::now());
        });
    } catch (const StoreError &e) {
        // The context has gone back to its last saved state: nothing of
        // this import stays behind.
        throw MaintenanceImportError(MaintenanceImportError::Kind::saveFailed, e.message());
    }
    return result;
}

MaintenanceImporter::Result MaintenanceImporter::insert(const std::vector<MaintenanceImportEvent> &events,
                                                        Vehicle &vehicle, ModelContext &context)
{
    Prepared pending;
    pending.records.reserve(events.size());
    for (const MaintenanceImportEvent &e : events) {
        if (std::unique_ptr<MaintenanceEvent> record = makeEvent(e))
            pending.records.push_back(std::move(record));
        else
            ++pending.result.skipped;
    }
    return commit(std::move(pending), vehicle, context);
}

MaintenanceImporter::Result MaintenanceImporter::importEvents(const QString &path, Vehicle &vehicle,
                                                              ModelContext &context)
{
    return commit(prepare(path), vehicle, context);
}

MaintenanceImporter::Prepared MaintenanceImporter::prepare(const QString &path, JobControl *control)
{
    // Reading the file is the first tenth, making the records the rest.
    checkpoint(control, 0.0);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MaintenanceImportError(MaintenanceImportError::Kind::readFailed, file.errorString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw MaintenanceImportError(MaintenanceImportError::Kind::readFailed, file.errorString());
    file.close();
    checkpoint(control, 0.1);

    Prepared pending;
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("json")) {
        const std::vector<MaintenanceImportEvent> events = parseJSON(data);
        checkpoint(control, 0.5);
        pending.records.reserve(events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (std::unique_ptr<MaintenanceEvent> record = makeEvent(events[i]))
                pending.records.push_back(std::move(record));
            else
                ++pending.result.skipped;
            if (control && i % 256 == 0)
                control->checkpoint(0.5 + 0.5 * double(i) / double(events.size()));
        }
        checkpoint(control, 1.0);
        return pending;
    }
    if (ext != QLatin1String("csv"))
        throw MaintenanceImportError(MaintenanceImportError::Kind::unsupportedFormat);

    // Records are made straight from the cells as their rows are read; they
    // reach the context only once the whole file has been read without error.
    const double lines = double(std::max<qsizetype>(1, data.count('\n')));
    qsizetype rowsRead = 0;
    SharedTexts shared;
    readCsvRows(data, [&](const CsvColumns &c, const CsvRow &row) {
        if (control && ++rowsRead % 256 == 0)
            control->checkpoint(0.1 + 0.9 * std::min(1.0, double(rowsRead) / lines));
        const std::optional<QStringView> day = c.date.view(row);
        if (!day || day->isEmpty())
            return;
        EventSource e;
        e.date = *day;
        e.mileage = c.mileage.value(row, [](QStringView t) { return CsvReader::readWholeNumber(t); });
        e.category = c.category.view(row);
        e.status = c.status.view(row);
        if (std::optional<QStringView> cell = c.jobs.view(row); cell && !cell->isEmpty())
            e.jobs = shared.jobs.get(*cell, [cell] { return jobNames(*cell); });
        e.description = c.description.view(row);
        e.cost = c.cost.value(row, [](QStringView t) { return CsvReader::readAmount(t); });
        e.currency = c.currency.view(row);
        e.performedBy = c.performedBy.view(row);
        e.workshopName = c.workshopName.view(row);
        e.laborHours = c.laborHours.value(row, [](QStringView t) { return CsvReader::readNumber(t); });
        e.notes = c.notes.view(row);
        if (std::unique_ptr<MaintenanceEvent> record = buildEvent(e, &shared))
            pending.records.push_back(std::move(record));
        else
            ++pending.result.skipped;
    });
    checkpoint(control, 1.0);
    return pending;
}

QString MaintenanceImporter::resultMessage(const Result &result)
{
    QString text = QStringLiteral("Imported %1 events").arg(result.imported);
    if (result.skipped >= 1)
        text += QStringLiteral(" · Skipped %1").arg(result.skipped);
    return text;
}

QString MaintenanceImporter::failureMessage(const QString &description)
{
    return QStringLiteral("Import failed: ") + description;
}

} // namespace dulvo
