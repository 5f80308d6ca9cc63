// Sheets as spreadsheet programs and people write them, generated from a
// seed, their layouts and wordings drawn from the tables below: amounts in
// the British, European, Swiss and Indian ways, with and without signs and
// grouping; dates year first, day first or month first, some with every day
// under 13; rows shifted by any number of cells either way, as wide as the
// others or not, and rows padded with empty cells; totals worded in several
// languages, dated or not, and totals that are the sum of the rows above.
// Each sheet is imported through each importer's entry point as the tabs
// import it: asked first, then under either answer. Every record stored
// equals its clean row, or its row was named before anything was stored;
// a total, and a row whose cells read as their columns' types only under
// the alignment it was shifted by, are named and never stored.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Interchange/ImportResult.h"
#include "Services/Inventory/InventoryImporter.h"
#include "Services/Maintenance/MaintenanceImporter.h"
#include "support/StoreFixture.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace dulvo;
using namespace dulvo::test;
using namespace Qt::StringLiterals;

// Readable failures.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// ---- What sheets are written with ----------------------------------------------------

// How a sheet writes its numbers: the decimal mark, what stands between
// groups of digits, and whether it groups them the Indian way (the last
// three, then twos: 1,23,456.50).
struct Writing {
    QChar decimal;
    QString group;
    bool indian = false;
};
const Writing kWritings[] = {
    {u'.', u","_s},            // 1,234.50
    {u',', u"."_s},            // 1.234,50
    {u',', u" "_s},            // 1 234,50
    {u',', u"\u00A0"_s},       // with a no-break space
    {u',', u"\u202F"_s},       // with a narrow no-break space
    {u'.', u"'"_s},            // 1'234.50
    {u'.', u"\u2019"_s},       // 1’234.50
    {u'.', u","_s, true},      // 1,23,456.50
};

// A sheet's currency, and the signs its amounts may carry.
struct Currency {
    const char *code;
    std::vector<QString> signs;
};
const Currency kCurrencies[] = {
    {"GBP", {u"£"_s}},           {"EUR", {u"€"_s}},
    {"USD", {u"$"_s, u"US$"_s}}, {"CHF", {u"Fr."_s, u"SFr."_s}},
    {"INR", {u"₹"_s, u"Rs"_s, u"Rs."_s}},
};
// Words that say total, as people write them in several languages.
const char *const kTotalWordings[] = {
    "Total",         "TOTAL:",        "Totals",         "Total 2024",      "2024 total",     "Year total",
    "TOTAL (GBP)",   "Total £:",      "Total (€)",      "Sub-total",       "Subtotal",       "sub total",
    "Sum",           "Grand total",   "Grand Total:",   "Running total",   "Sum total",      "Total sum",
    "Total amount",  "Overall total", "Total spent",    "Total cost",      "Total costs",    "Total cost(s)",
    "In total",      "Summe",         "Gesamt",         "Gesamtsumme",     "Zwischensumme",  "Summe 2023",
    "Total général", "Sous-total",    "Somme totale",   "Totale",          "Totale complessivo",
    "Importe total", "Suma total",    "Totaal",         "Totalt",          "Summa",          "Yhteensä",
    "Razem",         "Celkem",
};

// What a cell holds, as far as the columns' types go.
enum class Kind { empty, text, date, whole, amount, number, code, category, status, performer, unit };

// Cells a shifted row gains, and their kinds.
const std::pair<const char *, Kind> kExtraCells[] = {
    {"", Kind::empty},      {"x", Kind::text},          {"12", Kind::whole},   {"Oil filter", Kind::text},
    {"2024-01-01", Kind::date}, {"GBP", Kind::code},    {"brakes", Kind::category}, {"diy", Kind::performer},
    {"completed", Kind::status}, {"1,5", Kind::number}, {"Kwik Fit", Kind::text},
};

// Whether a cell of kind `cell` may read as a column of type `column` (one
// that needs a value when `needed`): numbers read in any number column, and
// empty cells in any column that needs none. What surely does not read
// decides what a row shows; what may read shows nothing.
bool mayRead(Kind cell, Kind column, bool needed)
{
    if (cell == Kind::empty)
        return !needed;
    const auto number = [](Kind k) { return k == Kind::whole || k == Kind::amount || k == Kind::number; };
    return cell == column || (number(cell) && number(column));
}

// A typed column of a sheet: its place and type.
struct TypedColumn {
    int at;
    Kind type;
    bool needed = false;
};

enum class Order { yearFirst, dayFirst, monthFirst };

// One generated sheet: how it writes its numbers, amounts and dates.
class Sheet {
public:
    explicit Sheet(std::mt19937 &rng) : m_rng(rng)
    {
        m_writing = any(kWritings);
        m_grouping = chance(2, 3);
        const Currency &c = any(kCurrencies);
        m_currency = QString::fromLatin1(c.code);
        m_sign = c.signs[pick(c.signs.size())];
        m_signPlace = int(pick(5));
        m_order = Order(pick(3));
        m_smallDays = chance(1, 3);
        m_isoToo = chance(1, 4);
        m_padded = chance(1, 4);
    }

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng); }
    bool chance(int in, int of) { return int(pick(std::size_t(of))) < in; }
    template <class T, std::size_t N> const T &any(const T (&from)[N]) { return from[pick(N)]; }

    // A whole number, grouped as the sheet groups them.
    QString count(qint64 n) const
    {
        QString digits = QString::number(n);
        if (!m_grouping)
            return digits;
        qsizetype at = digits.size() - 3;
        for (; at > 0; at -= m_writing.indian ? 2 : 3)
            digits.insert(at, m_writing.group);
        return digits;
    }
    // An amount of `cents`, whole or with two decimals, with the sheet's
    // sign or code where it puts one.
    QString amount(qint64 cents, bool whole) const
    {
        QString text = count(cents / 100);
        if (!whole)
            text += m_writing.decimal + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
        switch (m_signPlace) {
        case 1:
            return m_sign + (m_sign.size() > 1 ? u" "_s : QString()) + text;
        case 2:
            return text + u' ' + m_sign;
        case 3:
            return m_currency + u' ' + text;
        case 4:
            return text + u' ' + m_currency;
        default:
            return text;
        }
    }
    QString amount(const Decimal &value) const { return amount(*(value * Decimal(100)).toInt64(), false); }
    // A number with one decimal at most: "1.5" as the sheet writes it.
    QString tenths(int tenths) const
    {
        return tenths % 10 == 0 ? QString::number(tenths / 10)
                                : QString::number(tenths / 10) + m_writing.decimal + QString::number(tenths % 10);
    }
    // The currency code as a person may type it.
    QString currencyCell() { return chance(1, 3) ? m_currency.toLower() : m_currency; }
    QString day(const QDate &d)
    {
        if (m_order == Order::yearFirst || (m_isoToo && chance(1, 3)))
            return d.toString(u"yyyy-MM-dd"_s);
        const bool padded = chance(1, 2);
        const QString dd = padded ? u"dd"_s : u"d"_s, mm = padded ? u"MM"_s : u"M"_s;
        return d.toString(m_order == Order::dayFirst ? dd + u'/' + mm + u"/yyyy"_s : mm + u'/' + dd + u"/yyyy"_s);
    }
    QDate someDay()
    {
        if (m_smallDays)
            return QDate(2015 + int(pick(10)), 1 + int(pick(12)), 1 + int(pick(12)));
        return QDate(2015, 1, 1).addDays(qint64(pick(3600)));
    }

    const QString &currency() const { return m_currency; }
    bool padded() const { return m_padded; }

private:
    std::mt19937 &m_rng;
    Writing m_writing;
    bool m_grouping = false;
    QString m_currency, m_sign;
    int m_signPlace = 0; // none, the sign before, the sign after, the code before, the code after
    Order m_order = Order::yearFirst;
    bool m_smallDays = false; // every day under 13
    bool m_isoToo = false;    // some dates year first whatever the sheet's order
    bool m_padded = false;    // the header ends in an empty cell and rows are padded to it
};

// A row of a generated file: its cells and their kinds, and what the record
// made of it holds unless the row was spoiled.
template <class Expected> struct Row {
    QStringList cells;
    std::vector<Kind> kinds;
    std::optional<Expected> clean;
    Decimal figure; // the cost or price of a clean row
    enum class Spoil { none, shifted, total } spoil = Spoil::none;
    bool neverStored = false; // left out whatever the answer: a total, a row shifted as the rule says
    bool figureTotal = false; // a total without words: its figure is set once the rows above are known
};

// What the rule says of a row shifted by `by` cells at `at` (to the right:
// cells put in; to the left: cells taken out) from its clean cells: whether
// it reads in place, and whether it is shifted as the rule says (its typed
// cells do not all read in place, but do under that alignment, and more of
// them with values).
struct ShiftReading {
    bool readsInPlace = true;
    bool shifted = false;
};

template <class Expected>
ShiftReading readShift(const Row<Expected> &clean, const Row<Expected> &row, int by, int at, int named,
                       const std::vector<TypedColumn> &typed)
{
    const auto kindAt = [](const Row<Expected> &r, int i) {
        return std::size_t(i) < r.kinds.size() ? r.kinds[std::size_t(i)] : Kind::empty;
    };
    ShiftReading out;
    int inPlace = 0, aligned = 0;
    for (const TypedColumn &c : typed) {
        const Kind here = kindAt(row, c.at);
        if (!mayRead(here, c.type, c.needed))
            out.readsInPlace = false;
        else if (here != Kind::empty)
            ++inPlace;
        // Under the alignment the column holds its clean cell, unless the
        // cell was taken out or pushed beyond the row's end.
        const bool lost = by < 0 ? c.at >= at && c.at < at - by : c.at >= at && c.at + by >= row.cells.size();
        if (!lost && kindAt(clean, c.at) != Kind::empty)
            ++aligned;
    }
    // A value beyond the header's columns leaves the row out too.
    bool beyond = false;
    for (int i = named; i < row.cells.size(); ++i)
        beyond = beyond || !row.cells[i].isEmpty();
    out.shifted = beyond || (!out.readsInPlace && aligned > inPlace);
    return out;
}

// Shifts up to three rows of `rows` (never a majority) by a number of cells
// from one to the row's width either way, as wide as the header or not, and
// again while the row still reads in place; then puts up to three totals
// among them (`total` makes the cells of one, worded or not).
template <class Expected, class MakeTotal>
void spoil(Sheet &sheet, std::vector<Row<Expected>> &rows, int width, const std::vector<TypedColumn> &typed,
           MakeTotal total)
{
    const int changes = int(sheet.pick(4));
    for (int k = 0; k < changes; ++k) {
        Row<Expected> &row = rows[sheet.pick(rows.size())];
        if (row.spoil != Row<Expected>::Spoil::none)
            continue;
        for (int attempt = 0; attempt < 20; ++attempt) {
            Row<Expected> shifted = row;
            const bool right = sheet.chance(1, 2);
            const int n = 1 + int(sheet.pick(std::size_t(right ? width : width - 1)));
            const int at = int(sheet.pick(std::size_t(right ? width + 1 : width - n + 1)));
            for (int i = 0; i < n; ++i) {
                if (right) {
                    const auto &[text, kind] = sheet.any(kExtraCells);
                    shifted.cells.insert(at, QString::fromUtf8(text));
                    shifted.kinds.insert(shifted.kinds.begin() + at, kind);
                } else {
                    shifted.cells.removeAt(at);
                    shifted.kinds.erase(shifted.kinds.begin() + at);
                }
            }
            if (sheet.chance(1, 2)) { // as wide as the header
                shifted.cells.resize(width);
                shifted.kinds.resize(std::size_t(width), Kind::empty);
            }
            const ShiftReading reading = readShift(row, shifted, right ? n : -n, at, width, typed);
            if (reading.readsInPlace && !reading.shifted)
                continue; // no cell shows it
            row = shifted;
            row.spoil = Row<Expected>::Spoil::shifted;
            row.neverStored = reading.shifted;
            break;
        }
    }
    const int totals = int(sheet.pick(4));
    for (int k = 0; k < totals; ++k) {
        Row<Expected> t;
        t.figureTotal = sheet.chance(1, 3);
        t.cells = total(sheet, t.figureTotal);
        t.kinds.assign(t.cells.size(), Kind::text);
        t.spoil = Row<Expected>::Spoil::total;
        t.neverStored = true;
        rows.insert(rows.begin() + qsizetype(sheet.pick(rows.size() + 1)), t);
    }
}

// Sets the figure of each total without words (its cell at `figureAt`) to
// the sum of the records since the total before it; where one of them was
// shifted or they are fewer than two, it says total in words instead.
template <class Expected>
void sumAbove(Sheet &sheet, std::vector<Row<Expected>> &rows, int figureAt, int wordsAt)
{
    Decimal sum;
    int summed = 0;
    bool shifted = false;
    for (Row<Expected> &row : rows) {
        if (row.spoil == Row<Expected>::Spoil::total) {
            if (row.figureTotal && summed >= 2 && !shifted)
                row.cells[figureAt] = sheet.amount(sum);
            else if (row.figureTotal)
                row.cells[wordsAt] = QString::fromUtf8(sheet.any(kTotalWordings));
            sum = Decimal();
            summed = 0;
            shifted = false;
        } else if (row.spoil == Row<Expected>::Spoil::shifted) {
            shifted = true;
        } else {
            sum += row.figure;
            ++summed;
        }
    }
}

template <class Expected> QByteArray csvOf(const QString &header, const std::vector<Row<Expected>> &rows, bool padded)
{
    const auto quoted = [](const QString &cell) {
        if (!cell.contains(u',') && !cell.contains(u'"'))
            return cell;
        QString doubled = cell;
        doubled.replace(u"\""_s, u"\"\""_s);
        return u'"' + doubled + u'"';
    };
    QString text = header + (padded ? u",\n"_s : u"\n"_s);
    for (const Row<Expected> &row : rows) {
        QStringList cells;
        for (const QString &cell : row.cells)
            cells.append(quoted(cell));
        text += cells.join(u',') + (padded ? u",\n"_s : u"\n"_s);
    }
    return text.toUtf8();
}

// The notes of a question by the lines they name ("Line 4: …", "Line 4
// (“Oil”) …").
std::map<int, QStringList> linesNamed(const TextList &notes)
{
    static const QRegularExpression line(u"^Line (\\d+)\\b"_s);
    std::map<int, QStringList> named;
    for (const QString &note : notes.toStringList())
        if (const QRegularExpressionMatch m = line.match(note); m.hasMatch())
            named[m.captured(1).toInt()].append(note);
    return named;
}

// Whether a question's notes name a row only for cells that read two ways
// ("… may be 1.25 or 1250 (…); 1.25 will be used").
bool onlyTwoWays(const QStringList &notes)
{
    static const QRegularExpression where(u"^Line \\d+( \\(“[^”]*”\\))?: "_s);
    return std::all_of(notes.begin(), notes.end(), [](QString note) {
        note.remove(where);
        QStringList reasons = note.split(u"; "_s);
        reasons.removeLast(); // what will be done
        return std::all_of(reasons.begin(), reasons.end(), [](const QString &r) { return r.contains(u" may be "_s); });
    });
}

bool leftOut(const QStringList &notes)
{
    return std::any_of(notes.begin(), notes.end(), [](const QString &n) { return n.endsWith(u"; it will be left out"_s); });
}

class SheetImportTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        vehicle = Build::vehicle(ctx());
        ctx().save();
    }
    QString write(const QByteArray &bytes)
    {
        const QString p = dir.filePath(u"sheet.csv"_s);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return p;
    }

    // Imports the file with `store` (the importer's entry point) and checks
    // the rule against `rows`: asked first, nothing is stored while any row
    // is named, and every spoiled row is named; a total and a row shifted
    // as the rule says will be left out. Then under either answer the rows
    // are stored as the question said: a row not named as its clean row
    // (`same`), a row named only under Import All and only where the
    // question did not say it will be left out.
    template <class Expected, class Store, class Records, class Same>
    void check(const QByteArray &csv, const std::vector<Row<Expected>> &rows, Store store,
               Records records, Same same)
    {
        SCOPED_TRACE(csv.toStdString());
        const QString path = write(csv);
        std::size_t before = records().size();
        const ImportStored asked = store(path, ImportFallbacks::ask);
        const std::map<int, QStringList> named = linesNamed(asked.result.notesAhead);
        EXPECT_EQ(asked.stored, asked.result.notesAhead.isEmpty());
        ctx().takeIn(asked.changes);
        if (!asked.stored) {
            ASSERT_EQ(records().size(), before) << "nothing is stored while rows are named";
        }
        const auto notesOf = [&named](std::size_t i) {
            const auto it = named.find(int(i) + 2);
            return it == named.end() ? QStringList() : it->second;
        };
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("line %1: %2").arg(i + 2).arg(rows[i].cells.join(u'|')).toStdString());
            const QStringList notes = notesOf(i);
            if (rows[i].spoil != Row<Expected>::Spoil::none) {
                EXPECT_FALSE(notes.isEmpty()) << "a spoiled row is named";
            }
            if (rows[i].neverStored) {
                EXPECT_TRUE(leftOut(notes)) << notes.join(u'\n').toStdString();
            }
            if (rows[i].spoil == Row<Expected>::Spoil::none) {
                EXPECT_TRUE(onlyTwoWays(notes)) << notes.join(u'\n').toStdString();
            }
        }
        for (const ImportFallbacks answer : {ImportFallbacks::leaveOut, ImportFallbacks::store}) {
            SCOPED_TRACE(answer == ImportFallbacks::store ? "Import All" : "Import the Others");
            before = records().size();
            const ImportStored stored = store(path, answer);
            ctx().takeIn(stored.changes);
            const auto got = records();
            std::size_t next = before;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const QStringList notes = notesOf(i);
                if (!notes.isEmpty() && (answer == ImportFallbacks::leaveOut || leftOut(notes)))
                    continue;
                SCOPED_TRACE(QStringLiteral("line %1: %2").arg(i + 2).arg(rows[i].cells.join(u'|')).toStdString());
                ASSERT_LT(next, got.size()) << "a row the question did not leave out is stored";
                if (notes.isEmpty() && rows[i].clean)
                    same(*got[next], *rows[i].clean);
                else if (notes.isEmpty())
                    ADD_FAILURE() << "a total is stored as a record";
                ++next;
            }
            EXPECT_EQ(next, got.size()) << "no record but those of rows the question did not leave out";
            EXPECT_EQ(stored.result.imported, int(got.size() - before));
        }
    }

    // check() over sheets of rows `row` makes, spoiled, one for each of the
    // seeds.
    template <class Expected, class MakeRow, class MakeTotal, class Store, class Records, class Same>
    void checkSheets(const QString &header, const std::vector<TypedColumn> &typed, int figureAt, int wordsAt,
                     MakeRow row, MakeTotal total, Store store, Records records, Same same)
    {
        const int width = int(header.count(u',')) + 1;
        for (unsigned seed = 1; seed <= 120; ++seed) {
            SCOPED_TRACE(seed);
            std::mt19937 rng(seed);
            Sheet sheet(rng);
            std::vector<Row<Expected>> rows;
            const std::size_t count = 6 + sheet.pick(7);
            for (std::size_t i = 0; i < count; ++i)
                rows.push_back(row(sheet));
            spoil(sheet, rows, width, typed, total);
            sumAbove(sheet, rows, figureAt, wordsAt);
            check(csvOf(header, rows, sheet.padded()), rows, store, records, same);
            if (HasFailure())
                return;
        }
    }

    Vehicle *vehicle = nullptr;
};

// ---- Maintenance ------------------------------------------------------------------

struct EventRow {
    QDate day;
    qint64 mileage;
    MaintenanceCategory category;
    bool appointment;
    QStringList jobs;
    QString description;
    Decimal cost;
    QString currency;
    PerformedBy performer;
    QString workshop;
    double hours;
    QString notes;
};

Row<EventRow> maintenanceRow(Sheet &s)
{
    static const char *const categories[] = {"engine", "brakes", "cooling", "tires", "air_conditioning", "OTHER"};
    static const MaintenanceCategory categoryOf[] = {MaintenanceCategory::engine,  MaintenanceCategory::brakes,
                                                     MaintenanceCategory::cooling, MaintenanceCategory::tires,
                                                     MaintenanceCategory::airConditioning,
                                                     MaintenanceCategory::other};
    static const char *const jobs[] = {"", "Oil change", "Oil change|Oil filter replacement",
                                       "Brake pad replacement; Brake disc replacement"};
    static const char *const descriptions[] = {"Coolant flush", "Two front tyres", "Oil, filter and plug",
                                               "Annual service", "Wipers"};
    static const char *const workshops[] = {"Halfords", "Kwik Fit, Leeds", "Autocentre"};
    static const char *const notes[] = {"", "note", "Next: rear pads"};
    static const int hours[] = {0, 5, 10, 15, 20};

    EventRow e;
    e.day = s.someDay();
    e.mileage = 1000 + qint64(s.pick(200000));
    const std::size_t category = s.pick(std::size(categories));
    e.category = categoryOf[category];
    const int status = int(s.pick(3));
    e.appointment = status == 1;
    const QString jobsCell = QString::fromLatin1(s.any(jobs));
    for (const QString &job : jobsCell.split(QRegularExpression(u"[;|]"_s), Qt::SkipEmptyParts))
        e.jobs.append(job.trimmed());
    e.description = QString::fromLatin1(s.any(descriptions));
    const qint64 cents = 50 + qint64(s.pick(s.chance(1, 2) ? 100000 : 15000000));
    const bool whole = s.chance(1, 5);
    e.cost = *Decimal::parse(QString::number(whole ? cents / 100 : cents / 100.0, 'f', whole ? 0 : 2));
    const QString currency = s.currencyCell();
    e.currency = s.currency();
    e.performer = s.chance(1, 2) ? PerformedBy::garage : PerformedBy::diy;
    e.workshop = e.performer == PerformedBy::garage ? QString::fromLatin1(s.any(workshops)) : QString();
    const int tenths = s.any(hours);
    e.hours = tenths / 10.0;
    e.notes = QString::fromLatin1(s.any(notes));
    const QString hoursCell = tenths == 0 && s.chance(1, 2) ? QString() : s.tenths(tenths);

    Row<EventRow> row;
    row.cells = {s.day(e.day),
                 s.count(e.mileage) + (s.chance(1, 5) ? u" mi"_s : QString()),
                 QString::fromLatin1(categories[category]),
                 status == 0 ? u"completed"_s : status == 1 ? u"appointment"_s : QString(),
                 jobsCell,
                 e.description,
                 s.amount(whole ? cents / 100 * 100 : cents, whole),
                 currency,
                 e.performer == PerformedBy::garage ? u"garage"_s : u"diy"_s,
                 e.workshop,
                 hoursCell,
                 e.notes};
    const auto textKind = [](const QString &t) { return t.isEmpty() ? Kind::empty : Kind::text; };
    row.kinds = {Kind::date,         Kind::whole,      Kind::category,       status == 2 ? Kind::empty : Kind::status,
                 textKind(jobsCell), Kind::text,       Kind::amount,         Kind::code,
                 Kind::performer,    textKind(e.workshop), hoursCell.isEmpty() ? Kind::empty : Kind::number,
                 textKind(e.notes)};
    row.clean = e;
    row.figure = e.cost;
    return row;
}

const std::vector<TypedColumn> kEventColumns = {
    {0, Kind::date, true}, {1, Kind::whole},     {2, Kind::category}, {3, Kind::status},
    {6, Kind::amount},     {7, Kind::code},      {8, Kind::performer}, {10, Kind::number},
};

// Words and an amount where a person puts them, the date or none; every
// other cell empty. Without words, the amount is set to the sum of the rows
// above it (sumAbove).
QStringList maintenanceTotal(Sheet &s, bool figure)
{
    QStringList cells(12);
    static const int places[] = {0, 4, 5, 9, 11}; // date, jobs, description, workshop, notes
    const int at = figure ? 5 : s.any(places);
    if (at != 0 && s.chance(1, 2))
        cells[0] = s.day(s.someDay());
    if (!figure)
        cells[at] = QString::fromUtf8(s.any(kTotalWordings));
    cells[6] = s.amount(100000 + qint64(s.pick(1000000)), false);
    cells[7] = s.chance(1, 2) ? s.currency() : QString();
    return cells;
}

void sameEvent(const MaintenanceEvent &got, const EventRow &e)
{
    EXPECT_EQ(got.date(), Clock::startOfDay(e.day)) << got.date().toString().toStdString();
    EXPECT_EQ(got.mileage(), e.mileage);
    EXPECT_EQ(got.category(), e.category);
    EXPECT_EQ(got.status(), e.appointment ? MaintenanceEventStatus::appointment : MaintenanceEventStatus::completed);
    EXPECT_EQ(got.jobs(), e.jobs);
    EXPECT_EQ(got.eventDescription(), e.description);
    EXPECT_EQ(got.cost(), e.cost) << got.cost().toStdString() << " " << e.cost.toStdString();
    EXPECT_EQ(got.currency(), e.currency);
    EXPECT_EQ(got.performedBy(), e.performer);
    EXPECT_EQ(got.workshopName(), e.workshop);
    EXPECT_EQ(got.laborHours(), e.hours);
    EXPECT_EQ(got.notes(), e.notes);
}

TEST_F(SheetImportTest, EveryMaintenanceRowLandsInItsOwnColumnsOrIsNamedFirst)
{
    const QString header = u"date,mileage,category,status,jobs,description,cost,currency,performedBy,workshopName,"
                           "laborHours,notes"_s;
    checkSheets<EventRow>(
        header, kEventColumns, 6, 5, maintenanceRow, maintenanceTotal,
        [&](const QString &path, ImportFallbacks answer) {
            return MaintenanceImporter::store(path, vehicle->id(), vehicle->mileageUnit(), container->path(), nullptr,
                                              answer);
        },
        [&] { return vehicle->maintenanceEvents(); }, sameEvent);
}

// ---- Inventory ------------------------------------------------------------------------

struct ItemRow {
    QString name, brand, partNumber;
    InventoryCategory category;
    double quantity;
    InventoryUnit unit;
    Decimal price;
    QString currency;
    QDate day;
    QString supplier, notes;
    double packSize;
};

Row<ItemRow> inventoryRow(Sheet &s)
{
    static const char *const names[] = {"Oil filter", "Brake pads, front", "Engine oil 5W-30", "Wiper blade",
                                        "Coolant"};
    static const char *const brands[] = {"", "Bosch", "Castrol"};
    static const char *const parts[] = {"", "PN-1234", "0 986 452 044"};
    static const char *const categories[] = {"parts", "wear_parts", "fluids", "CONSUMABLES"};
    static const InventoryCategory categoryOf[] = {InventoryCategory::parts, InventoryCategory::wearParts,
                                                   InventoryCategory::fluids, InventoryCategory::consumables};
    static const char *const units[] = {"piece", "liter", "milliliter", "Pack"};
    static const InventoryUnit unitOf[] = {InventoryUnit::piece, InventoryUnit::liter, InventoryUnit::milliliter,
                                           InventoryUnit::pack};
    static const char *const suppliers[] = {"", "Euro Car Parts"};
    static const char *const notes[] = {"", "spare"};
    static const int packs[] = {0, 6, 12};

    ItemRow e;
    e.name = QString::fromLatin1(s.any(names));
    e.brand = QString::fromLatin1(s.any(brands));
    e.partNumber = QString::fromLatin1(s.any(parts));
    const std::size_t category = s.pick(std::size(categories));
    e.category = categoryOf[category];
    const std::size_t unit = s.pick(std::size(units));
    e.unit = unitOf[unit];
    QString quantity;
    switch (s.pick(3)) {
    case 0:
        e.quantity = double(1 + s.pick(9));
        quantity = QString::number(e.quantity);
        break;
    case 1: {
        const int tenths = 11 + int(s.pick(30));
        e.quantity = tenths / 10.0;
        quantity = s.tenths(tenths);
        break;
    }
    default:
        e.quantity = double(1000 * (1 + s.pick(9)));
        quantity = s.count(qint64(e.quantity));
    }
    const qint64 cents = 50 + qint64(s.pick(s.chance(1, 2) ? 10000 : 5000000));
    const bool whole = s.chance(1, 5);
    e.price = *Decimal::parse(QString::number(whole ? cents / 100 : cents / 100.0, 'f', whole ? 0 : 2));
    const QString currency = s.currencyCell();
    e.currency = s.currency();
    e.day = s.someDay();
    e.supplier = QString::fromLatin1(s.any(suppliers));
    e.notes = QString::fromLatin1(s.any(notes));
    const int pack = s.any(packs);
    e.packSize = pack;

    Row<ItemRow> row;
    row.cells = {e.name,
                 e.brand,
                 e.partNumber,
                 QString::fromLatin1(categories[category]),
                 quantity,
                 QString::fromLatin1(units[unit]),
                 s.amount(whole ? cents / 100 * 100 : cents, whole),
                 currency,
                 s.day(e.day),
                 e.supplier,
                 e.notes,
                 pack == 0 ? QString() : QString::number(pack)};
    const auto textKind = [](const QString &t) { return t.isEmpty() ? Kind::empty : Kind::text; };
    row.kinds = {Kind::text,       textKind(e.brand), e.partNumber.startsWith(u'0') ? Kind::whole : textKind(e.partNumber),
                 Kind::category,   Kind::number,      Kind::unit,
                 Kind::amount,     Kind::code,        Kind::date,
                 textKind(e.supplier), textKind(e.notes), pack == 0 ? Kind::empty : Kind::whole};
    row.clean = e;
    row.figure = e.price;
    return row;
}

const std::vector<TypedColumn> kItemColumns = {
    {3, Kind::category}, {4, Kind::number}, {5, Kind::unit},  {6, Kind::amount},
    {7, Kind::code},     {8, Kind::date},   {11, Kind::whole},
};

QStringList inventoryTotal(Sheet &s, bool figure)
{
    QStringList cells(12);
    static const int places[] = {0, 0, 1, 9, 10}; // name, brand, supplier, notes
    if (!figure)
        cells[s.any(places)] = QString::fromUtf8(s.any(kTotalWordings));
    cells[6] = s.amount(100000 + qint64(s.pick(1000000)), false);
    return cells;
}

void sameItem(const InventoryItem &got, const ItemRow &e)
{
    EXPECT_EQ(got.name(), e.name);
    EXPECT_EQ(got.brand(), e.brand);
    EXPECT_EQ(got.partNumber(), e.partNumber);
    EXPECT_EQ(got.category(), e.category);
    EXPECT_EQ(got.quantity(), e.quantity);
    EXPECT_EQ(got.unit(), e.unit);
    EXPECT_EQ(got.unitPrice(), e.price) << got.unitPrice().toStdString() << " " << e.price.toStdString();
    EXPECT_EQ(got.currency(), e.currency);
    EXPECT_EQ(got.purchaseDate(), Clock::startOfDay(e.day));
    EXPECT_EQ(got.supplier(), e.supplier);
    EXPECT_EQ(got.notes(), e.notes);
    EXPECT_EQ(got.packSize(), e.packSize);
}

TEST_F(SheetImportTest, EveryInventoryRowLandsInItsOwnColumnsOrIsNamedFirst)
{
    const QString header = u"name,brand,partNumber,category,quantity,unit,unitPrice,currency,purchaseDate,supplier,"
                           "notes,packSize"_s;
    checkSheets<ItemRow>(
        header, kItemColumns, 6, 0, inventoryRow, inventoryTotal,
        [&](const QString &path, ImportFallbacks answer) {
            return InventoryImporter::store(path, vehicle->id(), container->path(), nullptr, answer);
        },
        [&] { return vehicle->inventoryItems(); }, sameItem);
}

// ---- The rules, case by case --------------------------------------------------------

const char kEventsHeader[] = "date,mileage,category,status,jobs,description,cost,currency,performedBy,"
                             "workshopName,laborHours,notes\n";
const char kGoodEvents[] = "2023-01-01,44000,engine,completed,Oil change,Service,45.00,GBP,garage,Kwik Fit,1.5,\n"
                           "2023-01-02,44100,brakes,completed,,Pads,60.00,GBP,diy,,0,\n";

// A row whose cells stand off their columns by any number either way, in a
// file whose rows are as wide as the header or not, is named before anything
// is stored and never stored in the wrong fields, whatever the answer; the
// rows around it are. Empty cells past the header change nothing.
TEST_F(SheetImportTest, AShiftedMaintenanceRowIsNamedAndNeverStored)
{
    // Rows ending where their last value is, as some programs write them.
    const char *const ragged = "2023-01-01,44000,engine,completed,Oil change,Service,45.00,GBP,garage\n"
                               "2023-01-02,44100,brakes,completed,,Pads,60.00,GBP,diy,,0,ok,,\n";
    const struct {
        const char *name;
        const char *row;
        QString named; // empty: nothing named
        const char *good = kGoodEvents;
    } cases[] = {
        {"a cell left out", "2023-01-15,45000,cooling,completed,Coolant flush,80.00,GBP,garage,Halfords,,,",
         u"Line 4: cost “GBP” is not a number; currency “garage” is not a currency code; performer “Halfords” is "
         "neither diy nor garage; the cells from cost on stand one column to the left (a cell left out before "
         "them?); it will be left out"_s},
        {"two cells left out", "2023-02-15,45500,tires,Two front tyres,160.00,GBP,garage,ATS,,,,",
         u"Line 4: cost “garage” is not a number; status “Two front tyres” is neither completed nor appointment; "
         "currency “ATS” is not a currency code; the cells from status on stand two columns to the left (a cell "
         "left out before them?); it will be left out"_s},
        {"a cell too many, the row as wide as the others", "2023-03-01,46000,engine,completed,,Oil, filter,50.00,GBP,diy,,",
         u"Line 4: cost “filter” is not a number; currency “50.00” is not a currency code; performer “GBP” is "
         "neither diy nor garage; the cells from cost on stand one column to the right (a comma inside an unquoted "
         "value?); it will be left out"_s},
        {"a cell too many, the row wider", "2023-03-01,46000,engine,completed,,Oil, filter,50.00,GBP,diy,,,",
         u"Line 4: cost “filter” is not a number; currency “50.00” is not a currency code; performer “GBP” is "
         "neither diy nor garage; the cells from cost on stand one column to the right (a comma inside an unquoted "
         "value?); it will be left out"_s},
        {"a value beyond the header", "2023-03-01,46000,engine,completed,,Oil, filter,50.00,GBP,diy,,,note",
         u"Line 4 has 13 cells, the header 12 (a comma inside an unquoted value?); it will be left out"_s},
        {"four cells too many, the row as wide as the others",
         "2024-02-11,,,,,50100,brakes,completed,Brake pads,Pads,80.00,GBP",
         u"Line 4: cost “brakes” is not a number; currency “completed” is not a currency code; performer “Brake "
         "pads” is neither diy nor garage; the cells from cost on stand four columns to the right (a comma inside "
         "an unquoted value?); it will be left out"_s},
        {"four cells left out, rows of any width", "2024-02-04,50100,brakes,GBP,garage,ATS,2.0,note",
         u"Line 4: status “GBP” is neither completed nor appointment; currency “note” is not a currency code; the "
         "cells from status on stand four columns to the left (a cell left out before them?); it will be left out"_s,
         ragged},
        {"empty cells past the header", "2023-04-01,47000,engine,completed,,Oil,50.00,GBP,garage,Kwik Fit,1.0,ok,,",
         QString()},
        {"a cell left out at the end", "2023-04-01,47000,engine,completed,,Oil,50.00,GBP,garage,Kwik Fit,2",
         u"Line 4: 11 cells where most rows have 12 (a cell left out?); it will be imported"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QByteArray(kEventsHeader) + c.good + c.row + '\n');
        const auto store = [&](ImportFallbacks answer) {
            const MaintenanceImporter::Stored stored = MaintenanceImporter::store(
                path, vehicle->id(), vehicle->mileageUnit(), container->path(), nullptr, answer);
            ctx().takeIn(stored.changes);
            return stored;
        };
        const qsizetype before = qsizetype(vehicle->maintenanceEvents().size());
        const MaintenanceImporter::Stored asked = store(ImportFallbacks::ask);
        EXPECT_EQ(asked.stored, c.named.isEmpty());
        EXPECT_EQ(asked.result.notesAhead.toStringList(), c.named.isEmpty() ? QStringList() : QStringList{c.named});
        EXPECT_EQ(qsizetype(vehicle->maintenanceEvents().size()), before + (c.named.isEmpty() ? 3 : 0));
        const bool leftOutEither = c.named.endsWith(u"left out"_s);
        if (!c.named.isEmpty()) {
            EXPECT_EQ(asked.result.answers(), leftOutEither ? ImportAnswers::others : ImportAnswers::othersOrAll);
            for (const ImportFallbacks answer : {ImportFallbacks::leaveOut, ImportFallbacks::store}) {
                const MaintenanceImporter::Stored stored = store(answer);
                EXPECT_EQ(stored.result.imported, answer == ImportFallbacks::store && !leftOutEither ? 3 : 2);
            }
        }
        for (MaintenanceEvent *e : vehicle->maintenanceEvents()) {
            EXPECT_EQ(e->currency(), u"GBP"_s);
            EXPECT_NE(e->cost(), Decimal(0));
            ctx().deleteCascading(e);
        }
        ctx().save();
    }
}

TEST_F(SheetImportTest, AnInventoryRowWithACellLeftOutIsNamedAndNeverStored)
{
    const QString path = write("name,brand,partNumber,category,quantity,unit,unitPrice,currency,purchaseDate,supplier,"
                               "notes,packSize\n"
                               "Oil,Castrol,C-1,fluids,4,liter,9.50,GBP,2024-01-01,,,\n"
                               "Wax,Meguiars,M-2,detailing,1,piece,12.00,GBP,2024-01-01,,,\n"
                               "Oil filter,PN-123,parts,2,piece,45.00,GBP,2024-01-01,,,\n");
    const InventoryImporter::Stored asked =
        InventoryImporter::store(path, vehicle->id(), container->path(), nullptr, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    ASSERT_EQ(asked.result.notesAhead.size(), 1);
    EXPECT_TRUE(asked.result.notesAhead.at(0).startsWith(u"Line 4 (“Oil filter”): "_s));
    EXPECT_TRUE(asked.result.notesAhead.at(0).endsWith(
        u"the cells from category on stand one column to the left (a cell left out before them?); it will be left "
        "out"_s))
        << asked.result.notesAhead.at(0).toStdString();
    const InventoryImporter::Stored all =
        InventoryImporter::store(path, vehicle->id(), container->path(), nullptr, ImportFallbacks::store);
    ctx().takeIn(all.changes);
    EXPECT_EQ(all.result.imported, 2);
    for (InventoryItem *item : vehicle->inventoryItems())
        EXPECT_NE(item->name(), u"Oil filter"_s);
}

// Every row the import would leave out, for whatever reason, is named
// before anything is stored, and the question's heading counts every row it
// names; where every one is left out whatever the answer, it offers only
// "Import the Others".
TEST_F(SheetImportTest, EveryRowLeftOutIsNamedBeforeAnythingIsStored)
{
    const auto events = [&](const QByteArray &rows) {
        const MaintenanceImporter::Stored asked =
            MaintenanceImporter::store(write(QByteArray(kEventsHeader) + kGoodEvents + rows), vehicle->id(),
                                       vehicle->mileageUnit(), container->path(), nullptr, ImportFallbacks::ask);
        EXPECT_FALSE(asked.stored);
        EXPECT_EQ(vehicle->maintenanceEvents().size(), 0u);
        return asked.result;
    };
    const ImportResult wide = events("2023-03-01,46000,engine,completed,,Oil, filter,50.00,GBP,diy,,,note\n");
    EXPECT_EQ(MaintenanceImporter::question(wide), u"1 row of this file is named below; it will be left out."_s);
    EXPECT_EQ(wide.notesAhead.toStringList(),
              QStringList{u"Line 4 has 13 cells, the header 12 (a comma inside an unquoted value?); it will be left out"_s});
    EXPECT_EQ(wide.answers(), ImportAnswers::others);

    const ImportResult many = events("2023-03-01,46000,engine,completed,,Oil, filter,50.00,GBP,diy,,,note\n"
                                     ",46000,engine,completed,,Oil,50.00,GBP,diy,,,\n"
                                     "2023-03-02,46000,engine,completed,,,,GBP,diy,,,\n"
                                     "2023-01-15,45000,cooling,completed,Coolant flush,80.00,GBP,garage,Halfords,,,\n"
                                     "2023-12-31,,,,,Total,105.00,GBP,,,,\n"
                                     "2023-04-01,47000,engine,completed,,Oil,50.00,GBP,garage,Kwik Fit,2\n");
    EXPECT_EQ(many.namedRows, 6);
    EXPECT_EQ(many.namedLeftOut, 5);
    EXPECT_EQ(many.notesAhead.size(), 6);
    EXPECT_EQ(MaintenanceImporter::question(many),
              u"6 rows of this file are named below. “Import the Others” leaves them out; “Import All” imports them as "
              "described (5 of them will be left out either way)."_s);
    EXPECT_EQ(many.answers(), ImportAnswers::othersOrAll);

    const InventoryImporter::Stored noName = InventoryImporter::store(
        write("name,quantity,unitPrice\nOil,1,9.50\n,3,4.00\n"), vehicle->id(), container->path(), nullptr,
        ImportFallbacks::ask);
    EXPECT_FALSE(noName.stored);
    EXPECT_EQ(InventoryImporter::question(noName.result), u"1 row of this file is named below; it will be left out."_s);
    EXPECT_EQ(noName.result.notesAhead.toStringList(), QStringList{u"Line 3: no name; it will be left out"_s});
    EXPECT_EQ(vehicle->inventoryItems().size(), 0u);
}

// A total row, worded in English or another common European language
// wherever its words stand, or whose cost is the sum of the rows above,
// dated or not, in a row with no other record text, is named and never
// stored, whatever the answer.
TEST_F(SheetImportTest, TotalRowsAreNamedAndNeverStored)
{
    const struct {
        const char *row;
        QString named; // empty: a record
    } cases[] = {
        {"2023-12-31,,,,,Totals,45.00,GBP,,,,", u"description “Totals” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Total 2024,45.00,GBP,,,,", u"description “Total 2024” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,TOTAL (GBP),45.00,GBP,,,,", u"description “TOTAL (GBP)” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Sub-total:,45.00,GBP,,,,", u"description “Sub-total:” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,2024 TOTAL £,45.00,GBP,,,,", u"description “2024 TOTAL £” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Sum total,45.00,GBP,,,,", u"description “Sum total” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Total sum,45.00,GBP,,,,", u"description “Total sum” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Total amount,45.00,GBP,,,,", u"description “Total amount” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Overall total,45.00,GBP,,,,", u"description “Overall total” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Total spent,45.00,GBP,,,,", u"description “Total spent” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Total costs,45.00,GBP,,,,", u"description “Total costs” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,In total,45.00,GBP,,,,", u"description “In total” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Summe,45.00,GBP,,,,", u"description “Summe” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Gesamt,45.00,GBP,,,,", u"description “Gesamt” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Total général,45.00,GBP,,,,", u"description “Total général” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,Totale,45.00,GBP,,,,", u"description “Totale” looks like a total of the rows above"_s},
        {",,,,,Summe,105.00,GBP,,,,", u"description “Summe” looks like a total of the rows above; no date"_s},
        {"2023-12-31,,,,,,405.00,GBP,,,,Total", u"notes “Total” looks like a total of the rows above"_s},
        {"2023-12-31,,,,Grand total,,45.00,GBP,,,,", u"jobs “Grand total” looks like a total of the rows above"_s},
        {"2023-12-31,,,,,,45.00,GBP,,Subtotal,,", u"workshopname “Subtotal” looks like a total of the rows above"_s},
        // The sum of the rows above (45.00 and 60.00), in their currency or none.
        {"2023-12-31,,,,,,105.00,GBP,,,,", u"cost “105.00” is the sum of the rows above"_s},
        {",,,,,,105,,,,,", u"cost “105” is the sum of the rows above; no date"_s},
        {"2023-12-31,,,,,Total loss assessment,45.00,GBP,,,,", QString()},
        {"2023-12-31,,,,,Valeting,45.00,GBP,,,,Sum agreed by phone", QString()},
        {"2023-12-31,,,,,Oil,45.00,GBP,,,,Total", QString()},
        {"2023-12-31,,,,,Tyres,105.00,GBP,,,,", QString()},
        {"2023-12-31,,,,,,105.00,EUR,,,,", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        const QString path = write(QByteArray(kEventsHeader) + kGoodEvents + c.row + '\n');
        const MaintenanceImporter::Stored asked = MaintenanceImporter::store(
            path, vehicle->id(), vehicle->mileageUnit(), container->path(), nullptr, ImportFallbacks::ask);
        ctx().takeIn(asked.changes);
        if (c.named.isEmpty()) {
            EXPECT_TRUE(asked.stored);
            EXPECT_EQ(vehicle->maintenanceEvents().size(), 3u);
        } else {
            EXPECT_EQ(asked.result.notesAhead.toStringList(), QStringList{u"Line 4: "_s + c.named + u"; it will be left out"_s});
            EXPECT_EQ(asked.result.answers(), ImportAnswers::others);
            const MaintenanceImporter::Stored all = MaintenanceImporter::store(
                path, vehicle->id(), vehicle->mileageUnit(), container->path(), nullptr, ImportFallbacks::store);
            ctx().takeIn(all.changes);
            EXPECT_EQ(all.result.imported, 2);
        }
        for (MaintenanceEvent *e : vehicle->maintenanceEvents())
            ctx().deleteCascading(e);
        ctx().save();
    }
}

} // namespace
