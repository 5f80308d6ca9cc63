#include "Services/Maintenance/MaintenanceImporter.h"

#include "Models/EnumLabels.h"
#include "Models/MaintenanceJobCatalog.h"
#include "Models/ModelContext.h"
#include "Models/StoreReadConnection.h"
#include "Models/Utf8Text.h"
#include "Platform/Clock.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Common/DisplayFormat.h"
#include "Services/Interchange/BatchDecider.h"
#include "Services/Interchange/CsvCells.h"
#include "Services/Interchange/CsvImport.h"
#include "Services/Interchange/EnumFromRaw.h"
#include "Services/Interchange/ImportPipeline.h"
#include "Services/Interchange/JsonImport.h"
#include "Services/Interchange/NamedRow.h"
#include "Services/Common/TextRules.h"
#include "Services/Common/ValueBounds.h"
#include "Services/Interchange/CsvReader.h"
#include "Services/Maintenance/MaintenanceRecordDraft.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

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

// ---- CSV ------------------------------------------------------------------------

namespace {

// The recognised columns of one header. Every name they go by is also in
// kReadNames, by which the others are named in the result.
struct CsvColumns {
    explicit CsvColumns(const QStringList &h)
        : date(h, {u"date", u"datum"}), mileage(h, {u"mileage"}), category(h, {u"category"}),
          status(h, {u"status"}), jobs(h, {u"jobs"}), description(h, {u"description", u"notes_short"}),
          cost(h, {u"cost"}), currency(h, {u"currency"}), performedBy(h, {u"performedby", u"performer"}),
          workshopName(h, {u"workshopname", u"workshop", u"garage"}),
          laborHours(h, {u"laborhours", u"labourhours", u"labour"}), notes(h, {u"notes"})
    {
    }
    CsvColumn date, mileage, category, status, jobs, description, cost, currency, performedBy, workshopName,
        laborHours, notes;

    // The number columns, whose cells show how the file writes its numbers,
    // and the date column, whose cells show how it writes its dates.
    std::array<const CsvColumn *, 3> numbers() const { return {&mileage, &cost, &laborHours}; }
    std::array<const CsvColumn *, 1> dates() const { return {&date}; }
};

// The names CsvColumns reads (normalised), and as the user is told them.
constexpr std::initializer_list<std::u16string_view> kReadNames = {
    u"date",        u"datum",    u"mileage",   u"category",   u"status",       u"jobs",        u"description",
    u"notesshort",  u"cost",     u"currency",  u"performedby", u"performer",   u"workshopname", u"workshop",
    u"garage",      u"laborhours", u"labourhours", u"labour",  u"notes"};
// The names a file's header must hold one of.
constexpr std::initializer_list<std::u16string_view> kDateNames = {u"date", u"datum"};

QString readNamesText()
{
    return QStringLiteral("date (or Datum), mileage, category, status, jobs, description (or notes_short), cost, "
                          "currency, performedBy (or performer), workshopName (or workshop, garage), laborHours (or "
                          "labourHours, labour), notes");
}

// A jobs cell: names separated by ';' or '|', each trimmed, empty ones dropped.
QStringList jobNames(QStringView cell)
{
    QStringList names;
    for (QStringView piece : cell.tokenize(u';')) {
        for (QStringView name : piece.tokenize(u'|')) {
            name = trimmedHorizontally(name);
            if (!name.isEmpty())
                names.append(name.toString());
        }
    }
    return names;
}

} // namespace

// ---- JSON -----------------------------------------------------------------------

namespace {

// One entry of the "events" list as the file gives it; absent fields are nothing.
struct JsonEvent {
    int source = 0; // 1-based entry of the list
    QString date;
    std::optional<qint64> mileage;
    std::optional<QString> category, status, description, currency, performedBy, workshopName, notes;
    std::optional<QStringList> jobs;
    std::optional<Decimal> cost; // exact digits as written
    std::optional<double> laborHours;
    // Numbers beyond the range of double, by their field's name (and no text).
    std::vector<std::pair<QString, QString>> unreadNumbers;
};

// The fields of each record in the "events" list; amounts keep their digits.
class EventsHandler : public JsonRecordList<EventsHandler> {
public:
    // `onEvent` takes each entry as it ends.
    explicit EventsHandler(std::function<void(const JsonEvent &)> onEvent)
        : JsonRecordList("events", "event"), m_onEvent(std::move(onEvent))
    {
    }

    void beginRecord()
    {
        m_event = JsonEvent();
        m_event.source = records;
        m_hasDate = false;
        m_field = Field::unknown;
    }
    void recordKey(std::string_view k);
    bool recordValue(JsonValue kind, std::string_view text);
    bool listValue(JsonValue kind, std::string_view text)
    {
        if (kind != JsonValue::string)
            return fail(QStringLiteral("\"jobs\" of %1 holds something other than text").arg(recordLabel()));
        m_event.jobs->append(textFromUtf8(text.data(), qsizetype(text.size())));
        return true;
    }
    bool endRecord()
    {
        if (!m_hasDate)
            return fail(QStringLiteral("%1 has no \"date\"").arg(recordLabel()));
        return deliver([this] { m_onEvent(m_event); });
    }

private:
    enum class Field {
        unknown, date, mileage, category, status, jobs, description, cost, currency, performedBy, workshopName,
        laborHours, notes
    };

    std::function<void(const JsonEvent &)> m_onEvent;
    JsonEvent m_event; // the entry being read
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
    JsonEvent &e = m_event;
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
        e.date = textFromUtf8(text.data(), qsizetype(text.size()));
        m_hasDate = true;
        return true;
    case Field::mileage:
        if (isNull) {
            e.mileage.reset();
            return true;
        }
        if (kind != JsonValue::number || !(e.mileage = CsvCells::readWholeNumber(numberText())))
            return wrongType("a whole number");
        return true;
    case Field::cost:
        return amount(e.cost, "cost", [](const QString &t) { return CsvCells::readAmountText(t); });
    case Field::laborHours:
        return amount(e.laborHours, "labor hours", [](const QString &t) { return CsvCells::readNumberText(t); });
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

// ---- Records ----------------------------------------------------------------------

namespace {

// One record as a source gives it, as views of the source's text.
struct MaintenanceImportEvent {
    QStringView date;
    // How the file writes its dates, for a CSV row (a JSON entry's dates are
    // "yyyy-MM-dd" or "dd/MM/yyyy").
    const DateConvention *dates = nullptr;
    std::optional<qint64> mileage;
    std::optional<QStringView> category, status, description, currency, performedBy, workshopName, notes;
    QStringList jobs; // trimmed names, none empty
    std::optional<Decimal> cost;
    QStringView costText; // the cost's cell as written, for a CSV row
    QString costCurrency; // the currency the cost's sign names, for a record without a currency
    // The cost as written where its sign names more than one currency, the
    // row none ("$5" without a currency): costCurrency is the usual one.
    QString costOfSeveral;
    CsvCurrency currencyCell; // what the currency cell names
    std::optional<double> laborHours;
    // A cell that reads as a total (looksLikeTotal), as a note names it:
    // its column and its text ("description “Total”").
    QString total;

    // Whether it holds text that says what was done, in a cell that does not
    // read as a total: a description, a job, a workshop or notes. Set once
    // its texts are (sayWhatWasDone()).
    bool recordText = false;
    void sayWhatWasDone()
    {
        const auto says = [](QStringView t) { return !isBlank(t) && !looksLikeTotal(t); };
        const auto saysIn = [&says](const std::optional<QStringView> &t) { return t && says(*t); };
        recordText = saysIn(description) || saysIn(workshopName) || saysIn(notes)
                     || std::any_of(jobs.begin(), jobs.end(), [&says](const QString &job) { return says(job); });
    }

    // The currency of the record as far as the source names it: the code its
    // currency cell names, else the currency of the cost's sign;
    // empty for the vehicle's.
    const QString &currencyNamed() const { return currencyCell.code.isEmpty() ? costCurrency : currencyCell.code; }
};

// Job lists that come again and again in one file share one copy across
// its records.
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

// Texts many records hold.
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

// A text the record copies, without a copy of its own before.
QString borrowed(QStringView text) { return QString::fromRawData(text.data(), text.size()); }

// What a record is made of, as read from its source; the texts are views of
// the source (or of texts that outlive the values).
struct EventValues {
    QDateTime date; // the start of the local calendar day read
    qint64 mileage = 0;
    MaintenanceCategory category = MaintenanceCategory::other;
    PerformedBy performer = PerformedBy::diy;
    bool appointment = false;
    Decimal cost;
    double laborHours = 0;
    QStringView description, currency, workshop, notes;
};

// The category, performer, status and currency of a record, from the texts
// of its cells (trimmed; none: no such cell), each as the editor offers it.
// A cell that holds none of its column's values is named in `named` and its
// field takes what it would take were the cell empty: the category of the
// record's jobs, a performer by whether it names a workshop, completed, the
// currency of the cost's symbol or else the vehicle's.
void decideTexts(const MaintenanceImportEvent &e, std::optional<QStringView> categoryText,
                 std::optional<QStringView> statusText, std::optional<QStringView> performedByText,
                 std::optional<QStringView> workshopText, std::optional<QStringView> currencyText, EventValues &v,
                 NamedRow &named)
{
    const auto filled = [](std::optional<QStringView> t) { return t && !t->isEmpty(); };
    if (auto raw = categoryText ? enumFromRawAnyCase<MaintenanceCategory>(*categoryText) : std::nullopt) {
        v.category = *raw;
    } else {
        const std::vector<MaintenanceCategory> fromJobs = MaintenanceJobCatalog::categories(e.jobs);
        if (!fromJobs.empty())
            v.category = fromJobs.front();
        if (filled(categoryText))
            named.use(QStringLiteral("category %1 is not known").arg(ImportNotes::quoted(categoryText->toString())),
                      label(v.category));
    }

    const auto is = [](std::optional<QStringView> t, QLatin1StringView word) { return t && isWordAnyCase(*t, word); };
    v.appointment = is(statusText, QLatin1StringView("appointment"));
    if (filled(statusText) && !v.appointment && !is(statusText, QLatin1StringView("completed")))
        named.use(QStringLiteral("status %1 is neither completed nor appointment")
                      .arg(ImportNotes::quoted(statusText->toString())),
                  QStringLiteral("Completed"));

    // A cell that names no currency counts as an empty one. An empty one
    // takes the currency of the cost's sign ("£89.00" in a file without
    // currencies), else the vehicle's as the record is stored.
    const bool code = !e.currencyCell.code.isEmpty();
    const auto taken = [&e] { return e.costCurrency.isEmpty() ? ImportNotes::vehicleCurrency() : e.costCurrency; };
    const auto written = [&currencyText] { return ImportNotes::quoted(currencyText->toString()); };
    if (e.currencyCell.namesSeveral)
        named.use(QStringLiteral("currency %1 names more than one currency").arg(written()),
                  e.currencyCell.code);
    else if (filled(currencyText) && !code)
        named.use(QStringLiteral("currency %1 is not a currency code").arg(written()), taken());
    else if (currencyText && currencyText->isEmpty() && e.costCurrency.isEmpty())
        named.fill(QStringLiteral("currency is empty"), taken());
    if (code)
        v.currency = e.currencyCell.code;
    else if (currencyText || !e.costCurrency.isEmpty())
        v.currency = e.costCurrency;
    else
        v.currency = commonTexts().gbp; // no currency column
    if (!e.costOfSeveral.isEmpty())
        named.use(QStringLiteral("cost %1 names more than one currency").arg(ImportNotes::quoted(e.costOfSeveral)),
                  e.costCurrency);

    if (is(performedByText, QLatin1StringView("diy"))) {
        v.performer = PerformedBy::diy;
    } else if (is(performedByText, QLatin1StringView("garage"))) {
        v.performer = PerformedBy::garage;
    } else {
        v.performer = filled(workshopText) ? PerformedBy::garage : PerformedBy::diy;
        if (filled(performedByText))
            named.use(QStringLiteral("performer %1 is neither diy nor garage")
                          .arg(ImportNotes::quoted(performedByText->toString())),
                      v.performer == PerformedBy::garage ? QStringLiteral("Garage") : QStringLiteral("DIY"));
    }
}

// The values of a source's record: none when its date cannot be read (a day
// the zone skipped included), nor when it holds what the editor would
// refuse to save (then why in `problem`). Cells that do not read as their
// column's type, a date that does not read or reads two ways, and a total
// are named in `named`. A total, which `total` says, is a row with no other
// record text that holds words that say total (MaintenanceImportEvent::
// total) or a cost that is the sum of the rows above (`sums`, when given).
std::optional<EventValues> decideEvent(const MaintenanceImportEvent &e, NamedRow &named,
                                       std::optional<DraftProblem> &problem, const SumsAbove *sums, bool &total)
{
    total = !e.recordText
            && (!e.total.isEmpty() || (sums && e.cost && sums->isSum(*e.cost, e.currencyNamed())));
    // A spreadsheet's total is never a record; a JSON entry that reads as
    // one is the user's to import.
    if (total && !e.total.isEmpty() && e.dates)
        named.leaveOut(e.total + QStringLiteral(" looks like a total of the rows above"));
    else if (total && !e.total.isEmpty())
        named.importAsIs(e.total + QStringLiteral(" looks like a total of the rows above"));
    else if (total)
        named.leaveOut(QStringLiteral("cost %1 is the sum of the rows above")
                           .arg(ImportNotes::quoted(e.costText.isEmpty() ? e.cost->toString()
                                                                          : e.costText.toString())));
    std::optional<QDateTime> date;
    QString dateProblem;
    if (e.dates) {
        std::vector<CsvImport::TwoWays> either;
        date = CsvImport::dateCell(e.date, *e.dates, QStringLiteral("date"), dateProblem, either);
        CsvImport::nameTwoWays(named, either);
    } else if (!(date = CsvCells::readDate(e.date))) {
        dateProblem =
            QStringLiteral("date %1 %2").arg(ImportNotes::quoted(e.date.toString()), CsvCells::dayProblem(e.date));
    }
    if (!date) {
        named.leaveOut(isBlank(e.date) ? QStringLiteral("no date") : dateProblem);
        return std::nullopt;
    }
    EventValues v;
    v.date = std::move(*date);

    // Texts are taken trimmed of spaces and tabs at their ends, whatever the
    // file's format; line breaks inside notes stay.
    const auto text = [](std::optional<QStringView> t) { return t ? std::optional(trimmedHorizontally(*t)) : t; };
    const std::optional<QStringView> categoryText = text(e.category), statusText = text(e.status),
                                     performedByText = text(e.performedBy), workshopText = text(e.workshopName),
                                     currencyText = text(e.currency);

    decideTexts(e, categoryText, statusText, performedByText, workshopText, currencyText, v, named);
    v.mileage = e.mileage.value_or(0);
    v.description = e.description ? trimmedHorizontally(*e.description, LineBreaks::trim) : QStringView();
    v.laborHours = e.laborHours.value_or(0.0);
    v.cost = e.cost.value_or(Decimal());
    v.workshop = workshopText ? *workshopText : QStringView();
    v.notes = e.notes ? trimmedHorizontally(*e.notes) : QStringView();

    // What the editor would refuse to save, it refuses here too: the draft
    // MaintenanceRecordDraft::forRecord() makes of the record made of these
    // very values (makeEvent), but for what the rules do not read (the
    // date). A record without jobs of its own takes there the known job
    // names its description holds; the rules need not read them either:
    // each is a piece of the description that is not empty, so the
    // description already counts as an entry, and each is a name of the
    // catalogue, far within the bound of a job's name.
    MaintenanceRecordDraft draft;
    draft.mileage = v.mileage;
    draft.description = borrowed(v.description);
    draft.laborHours = v.laborHours;
    draft.cost = v.cost;
    draft.currency = borrowed(v.currency);
    draft.status = v.appointment ? MaintenanceEventStatus::appointment : MaintenanceEventStatus::completed;
    draft.performedBy = v.appointment ? PerformedBy::garage : v.performer;
    draft.workshopName = borrowed(v.workshop);
    draft.notes = borrowed(v.notes);
    draft.selectedJobs = e.jobs;
    problem = draft.problem();
    // The editor keeps no workshop for work done oneself, so it does not
    // look at one; a file's row may still give one, which the record keeps:
    // held to the store's bound here, the row is left out rather than the
    // whole import failing at its save.
    if (!problem && !draft.showsGarageBlock()) {
        if (const QString message = bounds::Check().text("Workshop", draft.workshopName).problem(); !message.isEmpty())
            problem = DraftProblem{message, message};
    }
    if (problem)
        return std::nullopt;
    return v;
}

// The record of values decided, with its jobs.
std::unique_ptr<MaintenanceEvent> makeEvent(const EventValues &v, const QStringList &jobs)
{
    // Currency codes are kept in capitals, however the file wrote them.
    auto event = std::make_unique<MaintenanceEvent>(v.date, v.mileage, v.category, borrowed(v.description), v.cost,
                                                    borrowed(v.currency).toUpper(), v.performer);
    event->setJobs(jobs);
    event->setStatusRawValue(v.appointment ? commonTexts().appointment : commonTexts().completed);
    event->setWorkshopName(borrowed(v.workshop));
    event->setLaborHours(v.laborHours);
    event->setNotes(borrowed(v.notes));
    return event;
}

// Cells of one record that were not read as written.
struct ReadCells {
    std::vector<std::pair<QString, QString>> unread;    // number fields read as no value: name and text
    std::vector<std::pair<QString, QString>> otherUnit; // mileages in a unit not the vehicle's: text and unit
    // A cost marked with another currency than the record's: its text and
    // the currency its mark names.
    std::optional<std::pair<QString, QString>> otherCurrency;
    // Number cells that still read two ways by the file's convention
    // ("1,250" where the file shows no decimal mark).
    std::vector<CsvImport::TwoWays> either;

    void clear()
    {
        unread.clear();
        otherUnit.clear();
        otherCurrency.reset();
        either.clear();
    }
};

// The values of a source's record, and the notes on it under the name
// `where()` gives ("Line 4", "Event 2") as `answer` treats a named row
// (NamedRow): none when it is left out (a named row under leaveOut, its
// date cannot be read, it holds nothing the editor would save, it reads
// columns off as `columnsOff()` finds), and then why in `leftOut`.
template <class Where, class ColumnsOff>
std::optional<EventValues> recordValues(const MaintenanceImportEvent &e, const ReadCells &cells, Where where,
                                        MaintenanceImporter::Result &result, MileageUnit vehicleUnit,
                                        QString &leftOut, ImportFallbacks answer, SumsAbove *sums,
                                        ColumnsOff columnsOff, const QString &fewerCells = QString())
{
    NamedRow named;
    const QString zero = QStringLiteral("0");
    for (const auto &[field, text] : cells.unread) {
        if (text.isEmpty())
            named.use(QStringLiteral("%1 is a number beyond range").arg(field), zero);
        else
            named.use(QStringLiteral("%1 %2 is not a number").arg(field, ImportNotes::quoted(text)), zero);
    }
    for (const auto &[text, unit] : cells.otherUnit)
        named.use(QStringLiteral("mileage %1 is in %2, not in the vehicle's %3")
                      .arg(ImportNotes::quoted(text), unit, unitSymbol(vehicleUnit)),
                  zero);
    CsvImport::nameTwoWays(named, cells.either);
    // The record keeps the currency and the cost as decided.
    if (cells.otherCurrency)
        named.use(QStringLiteral("cost %1 is in %2, not %3")
                      .arg(ImportNotes::quoted(cells.otherCurrency->first), cells.otherCurrency->second,
                           e.currencyCell.code),
                  zero);
    std::optional<DraftProblem> problem;
    bool total = false;
    const std::optional<EventValues> values = decideEvent(e, named, problem, sums, total);
    CsvImport::nameRowShape(named, fewerCells, columnsOff);
    // The rows above a row are those it may be the total of: every record
    // the file holds whatever the answer.
    if (sums && total)
        sums->total();
    else if (sums && values && !problem && !named.leftOutAnyway())
        sums->add(values->cost, values->currency);
    if (!named.isNamed() && !problem)
        return values; // most rows: nothing to note, and no name made for them
    // What the editor would refuse to save, it refuses here too.
    if (!named.settle(result, where(), answer, problem ? problem->note : QString(), &leftOut))
        return std::nullopt;
    return values;
}

// The record of a JSON entry.
std::unique_ptr<MaintenanceEvent> makeRecord(const JsonEvent &e, MaintenanceImporter::Result &result,
                                             MileageUnit vehicleUnit, QString &leftOut, ImportFallbacks answer)
{
    const auto viewOf = [](const std::optional<QString> &t) {
        return t ? std::optional<QStringView>(*t) : std::nullopt;
    };
    MaintenanceImportEvent source;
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
            const QStringView name = trimmedHorizontally(QStringView(job));
            if (!name.isEmpty())
                source.jobs.append(name.toString());
        }
    }
    source.cost = e.cost;
    source.laborHours = e.laborHours;
    if (source.currency)
        source.currencyCell = CsvCells::readCurrencyCell(*source.currency);
    const std::pair<const char *, std::optional<QStringView>> texts[] = {
        {"description", source.description}, {"notes", source.notes},    {"workshopName", source.workshopName},
        {"category", source.category},       {"status", source.status},  {"performedBy", source.performedBy},
    };
    for (const auto &[key, text] : texts)
        if (text && looksLikeTotal(*text) && source.total.isEmpty())
            source.total = QString::fromLatin1(key) + QLatin1Char(' ') + ImportNotes::quoted(text->toString());
    for (const QString &job : source.jobs)
        if (looksLikeTotal(job) && source.total.isEmpty())
            source.total = QStringLiteral("jobs ") + ImportNotes::quoted(job);
    source.sayWhatWasDone();
    ReadCells cells;
    cells.unread = e.unreadNumbers;
    const std::optional<EventValues> values = recordValues(
        source, cells, [&e] { return QStringLiteral("Event %1").arg(e.source); }, result, vehicleUnit, leftOut,
        answer, nullptr, [] { return std::optional<CsvImport::ColumnsOff>(); });
    return values ? makeEvent(*values, source.jobs) : nullptr;
}

// The record a CSV row gives, as views of the row (its jobs cell as
// written in `jobsCell`), and in `cells` the cells it could not read as
// written. Number cells are read by the file's convention (`context`).
MaintenanceImportEvent readCsvRow(const CsvColumns &c, const CsvRow &row, const CsvImport::RowContext &context,
                                  MileageUnit unit, RecentValues<QStringList> &jobLists, ReadCells &cells,
                                  QStringView &jobsCell)
{
    cells.clear();
    const NumberConvention &numbers = context.numbers;
    const auto twoWays = [&](const char *field, const CsvColumn &column, QString value, QString other) {
        cells.either.push_back({QString::fromLatin1(field), column.view(row)->toString(), std::move(value),
                                std::move(other), CsvCells::whyTwoWays(numbers)});
    };
    const auto lessCommon = [&](const char *field, const CsvColumn &column, QString value) {
        cells.either.push_back({QString::fromLatin1(field), column.view(row)->toString(), std::move(value), QString(),
                                CsvCells::whyLessCommon(numbers)});
    };
    MaintenanceImportEvent e;
    e.date = c.date.view(row).value_or(QStringView());
    e.dates = &context.dates;
    QString otherUnit;
    const std::optional<CsvMileage> mileage = c.mileage.value(
        row, [&](QStringView t) { return CsvCells::readMileageCell(t, unit, numbers, &otherUnit); });
    if (mileage) {
        e.mileage = mileage->value;
        if (mileage->other)
            twoWays("mileage", c.mileage, QString::number(mileage->value), mileage->other->toString());
    } else if (std::optional<QStringView> text = c.mileage.view(row); text && !text->isEmpty()) {
        if (otherUnit.isEmpty())
            cells.unread.emplace_back(QStringLiteral("mileage"), text->toString());
        else
            cells.otherUnit.emplace_back(text->toString(), otherUnit);
    }
    e.category = c.category.view(row);
    e.status = c.status.view(row);
    jobsCell = QStringView();
    if (std::optional<QStringView> cell = c.jobs.view(row); cell && !cell->isEmpty()) {
        e.jobs = jobLists.get(*cell, [cell] { return jobNames(*cell); });
        jobsCell = *cell;
    }
    e.description = c.description.view(row);
    e.currency = c.currency.view(row);
    if (e.currency)
        e.currencyCell = CsvCells::readCurrencyCell(*e.currency);
    // The cost's sign is read beside the currency the row names.
    const QString &rowCurrency = e.currencyCell.code;
    const auto readCost = [&](QStringView t) { return CsvCells::readAmountCell(t, rowCurrency, numbers); };
    if (std::optional<CsvAmount> cost = CsvImport::numberCell(c.cost, row, "cost", readCost, cells.unread)) {
        if (!cost->currency.isEmpty() && !rowCurrency.isEmpty() && rowCurrency != cost->currency) {
            // As the cost field refuses "£45.00" in a record in euros.
            cells.otherCurrency.emplace(c.cost.view(row)->toString(), cost->currency);
        } else {
            e.cost = cost->value;
            e.costText = *c.cost.view(row);
            e.costCurrency = cost->currency;
            if (cost->namesSeveral)
                e.costOfSeveral = c.cost.view(row)->toString();
            if (cost->other)
                twoWays("cost", c.cost, cost->value.toString(), cost->other->toString());
            else if (cost->lessCommonMark)
                lessCommon("cost", c.cost, cost->value.toString());
        }
    }
    e.performedBy = c.performedBy.view(row);
    e.workshopName = c.workshopName.view(row);
    const auto readHours = [&numbers](QStringView t) { return CsvCells::readNumberCell(t, numbers); };
    if (std::optional<CsvNumber> hours =
            CsvImport::numberCell(c.laborHours, row, "labor hours", readHours, cells.unread)) {
        e.laborHours = hours->value;
        if (hours->other)
            twoWays("labor hours", c.laborHours, CsvImport::numberText(hours->value),
                    CsvImport::numberText(*hours->other));
        else if (hours->lessCommonMark)
            lessCommon("labor hours", c.laborHours, CsvImport::numberText(hours->value));
    }
    e.notes = c.notes.view(row);
    // Cells that say total are looked for in rows with nothing else to say.
    e.sayWhatWasDone();
    if (const std::optional<qsizetype> at = e.recordText ? std::nullopt : CsvImport::totalCell(row))
        e.total = CsvImport::cellLabel(*context.written, *at) + QLatin1Char(' ')
                  + ImportNotes::quoted(CsvReader::trimSpaces(row.at(*at)).toString());
    return e;
}

// Whether a CSV row reads columns off (CsvImport::readsColumnsOff), as the
// cells of its typed columns show.
std::optional<CsvImport::ColumnsOff> csvColumnsOff(const CsvColumns &c, const CsvRow &row, MileageUnit unit)
{
    const auto either = [](QStringView t, QLatin1StringView a, QLatin1StringView b) {
        return t.isEmpty() || t.compare(a, Qt::CaseInsensitive) == 0 || t.compare(b, Qt::CaseInsensitive) == 0;
    };
    const std::vector<CsvImport::TypedColumn> typed = {
        {c.date, QStringLiteral("date"), [](QStringView t) { return CsvCells::readDayCell(t).has_value(); }},
        {c.mileage, QStringLiteral("mileage"),
         [unit](QStringView t) { return t.isEmpty() || CsvCells::readMileageCell(t, unit).has_value(); }},
        {c.category, QStringLiteral("category"),
         [](QStringView t) { return t.isEmpty() || enumFromRawAnyCase<MaintenanceCategory>(t).has_value(); }},
        {c.status, QStringLiteral("status"),
         [either](QStringView t) {
             return either(t, QLatin1StringView("completed"), QLatin1StringView("appointment"));
         }},
        {c.cost, QStringLiteral("cost"),
         [](QStringView t) { return t.isEmpty() || CsvCells::readAmountCell(t).has_value(); }},
        {c.currency, QStringLiteral("currency"),
         [](QStringView t) { return t.isEmpty() || !CsvCells::readCurrencyCell(t).code.isEmpty(); }},
        {c.performedBy, QStringLiteral("performer"),
         [either](QStringView t) { return either(t, QLatin1StringView("diy"), QLatin1StringView("garage")); }},
        {c.laborHours, QStringLiteral("labor hours"),
         [](QStringView t) { return t.isEmpty() || CsvCells::readNumberCell(t).has_value(); }},
    };
    return CsvImport::readsColumnsOff(row, typed);
}

// The values of a few hundred records decided from their rows, in file
// order, their texts copied into one text of the batch. Handed from the
// decider's thread to the one that makes the records and back as
// BatchDecider says: the copied texts make it whole on its own, so no view
// in it reaches back into the reader's rows.
struct DecidedBatch {
    static constexpr std::size_t kRows = 256;
    struct Span {
        qsizetype from = 0;
        qsizetype size = 0;
    };
    struct Row {
        EventValues values; // its texts are the spans'
        Span description, currency, workshop, notes, jobs; // jobs: the cell as written
    };

    Span keep(QStringView t)
    {
        const Span span{text.size(), t.size()};
        text.append(t);
        return span;
    }
    QStringView view(Span span) const { return QStringView(text).sliced(span.from, span.size); }
    void clear()
    {
        text.resize(0);
        rows.clear();
    }

    QString text;
    std::vector<Row> rows;
    ImportResult soFar; // the counts up to its last row (whether the records may be saved)
};

// The CSV rows of a file read, and what their records hold decided, in file
// order, on the decider's thread (BatchDecider): the notes, the rows left
// out and the progress there. Its state is that thread's alone until the
// last batch is taken; the thread that makes the records reads `result` and
// `leftOut` after that.
class CsvRowDecisions {
public:
    CsvRowDecisions(QIODevice &device, MileageUnit unit, ImportFallbacks answer, JobControl *control,
                    bool listLeftOut)
        : m_device(device), m_size(double(std::max<qint64>(1, device.size()))), m_unit(unit), m_answer(answer),
          m_control(control), m_listLeftOut(listLeftOut)
    {
    }

    // Reads the file to its end, handing every batch filled to `out`
    // (BatchDecider::Out).
    template <class Out> void read(Out &out)
    {
        CsvImport::readRowsWithColumns<CsvColumns>(
            m_device, kDateNames, missingHeaderMessage(), kReadNames, result, m_control,
            [this, &out](const CsvColumns &c, const CsvRow &row, const CsvImport::RowContext &context) {
                decide(out, c, row, context);
            },
            [this](const QString &why) { wide(why); });
        out.batch().soFar = result.counts();
    }

    ImportResult result;           // what was noted
    std::vector<MaintenanceImporter::LeftOut> leftOut; // the rows left out (when listed)

private:
    template <class Out>
    void decide(Out &out, const CsvColumns &c, const CsvRow &row, const CsvImport::RowContext &context)
    {
        out.throwIfStopped();
        nextRow();
        const auto where = [&row] { return CsvImport::lineLabel(row); };
        QStringView jobsCell;
        const MaintenanceImportEvent e = readCsvRow(c, row, context, m_unit, m_jobLists, m_cells, jobsCell);
        const std::optional<EventValues> values =
            recordValues(e, m_cells, where, result, m_unit, m_reason, m_answer, &m_sums,
                         [&] { return csvColumnsOff(c, row, m_unit); }, context.fewerCells);
        if (!values) {
            leaveOut();
            return;
        }
        DecidedBatch &batch = out.batch();
        DecidedBatch::Row made;
        made.values = *values;
        made.description = batch.keep(values->description);
        made.currency = batch.keep(values->currency);
        made.workshop = batch.keep(values->workshop);
        made.notes = batch.keep(values->notes);
        made.jobs = batch.keep(jobsCell);
        batch.rows.push_back(made);
        if (batch.rows.size() >= DecidedBatch::kRows) {
            batch.soFar = result.counts();
            out.handFull();
        }
    }

    // A row with more cells than the header names.
    void wide(const QString &why)
    {
        nextRow();
        m_reason = why;
        leaveOut();
    }

    // Reading the file is the first tenth, making the records the rest.
    void nextRow()
    {
        m_source = m_rowsRead++;
        if (m_control && m_rowsRead % 256 == 0)
            m_control->checkpoint(0.1 + 0.9 * std::min(1.0, double(m_device.pos()) / m_size));
    }

    void leaveOut()
    {
        if (m_listLeftOut)
            leftOut.push_back({m_source, m_reason});
    }

    QIODevice &m_device;
    const double m_size; // of the file, for the progress
    const MileageUnit m_unit;
    const ImportFallbacks m_answer;
    JobControl *const m_control;
    const bool m_listLeftOut;
    qsizetype m_rowsRead = 0;
    qsizetype m_source = 0; // of the row being read, among the data rows
    QString m_reason;       // why it was left out
    RecentValues<QStringList> m_jobLists;
    ReadCells m_cells; // of the row being read
    SumsAbove m_sums;  // of the costs of the rows read
};

using CsvDecider = BatchDecider<DecidedBatch, CsvRowDecisions>;

} // namespace

MaintenanceImporter::Prepared::Prepared() = default;
MaintenanceImporter::Prepared::Prepared(Prepared &&) noexcept = default;
MaintenanceImporter::Prepared &MaintenanceImporter::Prepared::operator=(Prepared &&) noexcept = default;
MaintenanceImporter::Prepared::~Prepared() = default;

namespace MaintenanceImporter {
namespace {

// read(), handing the records made to `flush` whenever a chunk is full (when
// given); what it leaves is returned. Prepared::leftOut is filled only when
// `listLeftOut`.
Prepared readRecords(ImportFile &file, MileageUnit unit, JobControl *control, ImportFallbacks answer,
                     const ImportPipeline::Flush<MaintenanceEvent> &flush, bool listLeftOut)
{
    Prepared pending;
    qsizetype source = 0; // of the source being read
    QString reason;       // why it was left out
    const auto leaveOut = [&] {
        if (listLeftOut)
            pending.leftOut.push_back({source, reason});
    };
    // Hands the records made so far to `flush` after each.
    const auto add = [&](std::unique_ptr<MaintenanceEvent> record) {
        if (record)
            pending.records.push_back(std::move(record));
        else
            leaveOut();
        if (flush)
            flush(pending.records, pending.result);
    };
    return asImportError<MaintenanceImportError>([&] {
        // Reading the file is the first tenth, making the records the rest.
        checkpoint(control, 0.1);
        QIODevice &device = *file.device;
        const double size = double(std::max<qint64>(1, device.size()));
        const auto progress = [&](qsizetype done) {
            if (control && done % 256 == 0)
                control->checkpoint(0.1 + 0.9 * std::min(1.0, double(device.pos()) / size));
        };
        if (file.format == ImportFile::Format::json) {
            // Each entry becomes its record as soon as it ends.
            qsizetype entries = 0;
            EventsHandler handler([&](const JsonEvent &e) {
                source = entries;
                add(makeRecord(e, pending.result, unit, reason, answer));
                progress(++entries);
            });
            JsonImport::parse(device, "events", handler, control);
            checkpoint(control, 1.0);
            return std::move(pending);
        }

        // The rows are read, and what their records hold decided, on the
        // decider's thread (CsvRowDecisions). This thread makes the records
        // of the rows decided before and hands them on (so the records of
        // the pieces written come back to the thread that made them). The
        // decider is stopped and waited for on every way out.
        CsvDecider decider(device, unit, answer, control, listLeftOut);
        decider.start();
        RecentValues<QStringList> jobLists;
        for (;;) {
            CsvDecider::Handed handed = decider.next();
            // An export's file read back (no control) on a worker over a
            // read that a Stop gives up stops with it.
            StoreReadConnection::stopIfGivenUp();
            const DecidedBatch &batch = *handed.batch;
            for (const DecidedBatch::Row &row : batch.rows) {
                if (decider.failed())
                    break; // on to the batch that says why
                EventValues values = row.values;
                values.description = batch.view(row.description);
                values.currency = batch.view(row.currency);
                values.workshop = batch.view(row.workshop);
                values.notes = batch.view(row.notes);
                const QStringView jobsCell = batch.view(row.jobs);
                const QStringList jobs = jobsCell.isEmpty()
                                             ? QStringList()
                                             : jobLists.get(jobsCell, [jobsCell] { return jobNames(jobsCell); });
                pending.records.push_back(makeEvent(values, jobs));
                if (flush)
                    flush(pending.records, batch.soFar);
            }
            decider.giveBack(std::move(handed.batch));
            if (handed.error)
                std::rethrow_exception(handed.error);
            if (handed.last)
                break;
        }
        decider.stop();
        CsvRowDecisions &decided = decider.reading();
        pending.result = std::move(decided.result);
        pending.leftOut = std::move(decided.leftOut);
        checkpoint(control, 1.0);
        return std::move(pending);
    });
}

} // namespace
} // namespace MaintenanceImporter

MaintenanceImporter::Prepared MaintenanceImporter::read(ImportFile file, MileageUnit unit, JobControl *control)
{
    return readRecords(file, unit, control, ImportFallbacks::store, {}, true);
}

MaintenanceImporter::Stored MaintenanceImporter::store(const QString &path, const QUuid &vehicleId,
                                                       MileageUnit unit, const QString &storePath,
                                                       JobControl *control, ImportFallbacks fallbacks)
{
    ImportPipeline::Steps<MaintenanceEvent> steps;
    steps.vehicleGone = QStringLiteral("The vehicle is no longer in the store.");
    steps.type = RecordType::MaintenanceEvent;
    steps.read = [unit, control](ImportFile &file, ImportFallbacks answer,
                                 const ImportPipeline::Flush<MaintenanceEvent> &flush) {
        Prepared read = readRecords(file, unit, control, answer, flush, false);
        return ImportPipeline::Rest<MaintenanceEvent>{std::move(read.records), std::move(read.result)};
    };
    // The file was read in the unit the caller gave: the vehicle's own,
    // unless it was changed since.
    steps.beforeFirstSave = [unit](ImportStore &store) {
        if (store.mileageUnit() != unit)
            throw MaintenanceImportError(MaintenanceImportError::Kind::saveFailed,
                                         QStringLiteral("The vehicle's mileage unit was changed while the "
                                                        "file was read. Import it again."));
    };
    steps.attach = [](ModelContext &context, Vehicle &vehicle, std::unique_ptr<MaintenanceEvent> record) {
        if (record->currency().isEmpty())
            record->setCurrency(vehicle.purchaseCurrency());
        vehicle.appendMaintenanceEvent(context.insert(std::move(record)));
    };
    return ImportPipeline::store<MaintenanceImportError>(steps, path, vehicleId, storePath, control, fallbacks);
}

QString MaintenanceImporter::resultMessage(const Result &result)
{
    return ImportNotes::summary(result, QStringLiteral("event"), QStringLiteral("events"));
}

QString MaintenanceImporter::failureMessage(const QString &description)
{
    return ImportNotes::failure(description);
}

QString MaintenanceImporter::question(const Result &result)
{
    return ImportNotes::question(result, readNamesText());
}

} // namespace dulvo
