// Sheets as spreadsheet programs and people write them, generated from a
// seed: a clean sheet in each common way of writing numbers, with and without
// currency signs and grouping, into which rows that lost a cell or gained one
// and total rows are put, imported through each importer's entry point as
// the tabs import. Every record stored equals its clean row, or its row was
// named before anything was stored; nothing is stored while rows are named.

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

// How a sheet writes its numbers: the decimal mark, and what stands between
// groups of three digits.
struct Writing {
    QChar decimal;
    QString group;
};
const Writing kWritings[] = {
    {u'.', u","_s},      // 1,234.50
    {u',', u"."_s},      // 1.234,50
    {u',', u" "_s},      // 1 234,50
    {u',', u"\u00A0"_s}, // 1 234,50 with a no-break space
    {u'.', u"'"_s},      // 1'234.50
};

const char *const kCurrencies[] = {"GBP", "EUR", "USD"};
const char16_t *const kSymbols[] = {u"\u00A3", u"\u20AC", u"$"};

const char *const kTotals[] = {"Total",     "TOTAL:",      "Totals",        "Total 2024", "2024 total",
                               "Year total", "TOTAL (GBP)", "Sub-total",     "Subtotal",   "Sum",
                               "Grand total", "Running total", "sub total"};

// A CSV cell as written: quoted when it holds a comma or a quote.
QString quotedCell(const QString &cell)
{
    if (!cell.contains(u',') && !cell.contains(u'"'))
        return cell;
    QString doubled = cell;
    doubled.replace(u"\""_s, u"\"\""_s);
    return u'"' + doubled + u'"';
}

// One generated sheet: how it writes its numbers and its currency.
class Sheet {
public:
    explicit Sheet(std::mt19937 &rng) : m_rng(rng)
    {
        m_writing = kWritings[pick(std::size(kWritings))];
        m_grouping = chance(2, 3);
        m_sign = int(pick(4));
        const std::size_t c = pick(std::size(kCurrencies));
        m_currency = QString::fromLatin1(kCurrencies[c]);
        m_symbol = QString::fromUtf16(kSymbols[c]);
        m_padded = chance(1, 4);
    }

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_rng); }
    bool chance(int in, int of) { return int(pick(std::size_t(of))) < in; }
    template <class T, std::size_t N> const T &any(const T (&from)[N]) { return from[pick(N)]; }

    // A whole number, grouped in threes as the sheet groups them.
    QString count(qint64 n) const
    {
        QString digits = QString::number(n);
        if (!m_grouping)
            return digits;
        for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
            digits.insert(at, m_writing.group);
        return digits;
    }
    // An amount of `cents`, whole or with two decimals, with the sheet's sign.
    QString amount(qint64 cents, bool whole) const
    {
        QString text = count(cents / 100);
        if (!whole)
            text += m_writing.decimal + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
        switch (m_sign) {
        case 1:
            return m_symbol + text;
        case 2:
            return text + u' ' + m_symbol;
        case 3:
            return m_currency + u' ' + text;
        default:
            return text;
        }
    }
    // A number with one decimal at most: "1.5" as the sheet writes it.
    QString tenths(int tenths) const
    {
        return tenths % 10 == 0 ? QString::number(tenths / 10)
                                : QString::number(tenths / 10) + m_writing.decimal + QString::number(tenths % 10);
    }
    // The currency code as a person may type it.
    QString currencyCell() { return chance(1, 3) ? m_currency.toLower() : m_currency; }
    QString day(const QDate &d) { return d.toString(chance(1, 2) ? u"yyyy-MM-dd"_s : u"dd/MM/yyyy"_s); }
    QDate someDay() { return QDate(2015, 1, 1).addDays(qint64(pick(3600))); }

    const QString &currency() const { return m_currency; }
    bool padded() const { return m_padded; }

private:
    std::mt19937 &m_rng;
    Writing m_writing;
    bool m_grouping = false;
    int m_sign = 0; // none, a symbol before, a symbol after, the code before
    QString m_currency;
    QString m_symbol;
    bool m_padded = false; // the header ends in an empty cell and rows are padded to it
};

// A row of a generated file: its cells, and what the record made of it
// holds unless the row was spoiled.
template <class Expected> struct Row {
    QStringList cells;
    std::optional<Expected> clean; // none: a total row
    bool spoiled = false;          // a cell dropped or added, or a total
};

// Spoils up to two rows of `rows` (never a majority): a cell dropped or one
// added; and puts up to two total rows among them (`total` makes one).
template <class Expected, class MakeTotal>
void spoil(Sheet &sheet, std::vector<Row<Expected>> &rows, MakeTotal total)
{
    const int changes = int(sheet.pick(3));
    for (int k = 0; k < changes; ++k) {
        Row<Expected> &row = rows[sheet.pick(rows.size())];
        if (row.spoiled)
            continue;
        row.spoiled = true;
        if (sheet.chance(1, 2)) {
            row.cells.removeAt(qsizetype(sheet.pick(std::size_t(row.cells.size()))));
        } else {
            static const char *const extra[] = {"", "x", "12", "Oil", "2024-01-01", "GBP"};
            row.cells.insert(qsizetype(sheet.pick(std::size_t(row.cells.size()) + 1)),
                             QString::fromLatin1(sheet.any(extra)));
        }
    }
    const int totals = int(sheet.pick(3));
    for (int k = 0; k < totals; ++k) {
        Row<Expected> row{total(), std::nullopt, true};
        rows.insert(rows.begin() + qsizetype(sheet.pick(rows.size() + 1)), row);
    }
}

template <class Expected> QByteArray csvOf(const QString &header, const std::vector<Row<Expected>> &rows, bool padded)
{
    QString text = header + (padded ? u",\n"_s : u"\n"_s);
    for (const Row<Expected> &row : rows) {
        QStringList cells;
        for (const QString &cell : row.cells)
            cells.append(quotedCell(cell));
        text += cells.join(u',') + (padded ? u",\n"_s : u"\n"_s);
    }
    return text.toUtf8();
}

// The lines a result's notes name ("Line 4: …", "Line 4 (“Oil”) …"), each
// with its note.
std::map<int, QString> linesNamed(const QStringList &notes)
{
    static const QRegularExpression line(u"^Line (\\d+)\\b"_s);
    std::map<int, QString> named;
    for (const QString &note : notes)
        if (const QRegularExpressionMatch m = line.match(note); m.hasMatch())
            named[m.captured(1).toInt()] += note;
    return named;
}

// Whether a note names a row only for numbers that read two ways ("… may be
// 1.25 or 1250 (…); it was left out"): what a clean row may be named for.
bool onlyTwoWays(const QString &note)
{
    QString reasons = note.section(u": "_s, 1);
    reasons.chop(QStringLiteral("; it was left out").size());
    for (const QString &reason : reasons.split(u"; "_s))
        if (!reason.contains(u" may be "_s))
            return false;
    return true;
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
    // is named; "Import the Others" then stores exactly the rows not named,
    // each as its clean row (`same`); a spoiled row is always named, a clean
    // one only for numbers that read two ways. Gives the records stored.
    template <class Expected, class Store, class Records, class Same>
    void check(const QByteArray &csv, const std::vector<Row<Expected>> &rows, Store store, Records records,
               Same same)
    {
        SCOPED_TRACE(csv.toStdString());
        const QString path = write(csv);
        const std::size_t before = records().size();
        const ImportStored asked = store(path, ImportFallbacks::ask);
        const bool spoiled = std::any_of(rows.begin(), rows.end(), [](const auto &r) { return r.spoiled; });
        if (spoiled) {
            EXPECT_FALSE(asked.stored) << "nothing is stored while rows are named";
        }
        if (!asked.stored) {
            ctx().takeIn(asked.changes);
            ASSERT_EQ(records().size(), before);
        }
        const ImportStored others = asked.stored ? asked : store(path, ImportFallbacks::leaveOut);
        ctx().takeIn(others.changes);
        ASSERT_EQ(others.result.moreNotes, 0);
        const std::map<int, QString> named = linesNamed(others.result.notes);
        const auto stored = records();
        std::size_t next = before;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int line = int(i) + 2;
            const auto note = named.find(line);
            SCOPED_TRACE(QStringLiteral("line %1: %2").arg(line).arg(rows[i].cells.join(u'|')).toStdString());
            if (rows[i].spoiled) {
                EXPECT_NE(note, named.end()) << "a spoiled row is named";
                continue;
            }
            if (note != named.end()) {
                EXPECT_TRUE(onlyTwoWays(note->second)) << note->second.toStdString();
                continue;
            }
            ASSERT_LT(next, stored.size());
            same(*stored[next++], *rows[i].clean);
        }
        EXPECT_EQ(next, stored.size()) << "no record but those of clean rows";
        EXPECT_EQ(others.result.imported, int(stored.size() - before));
    }

    // check() over sheets of rows `row` makes, spoiled, one for each of
    // the seeds.
    template <class Expected, class MakeRow, class MakeTotal, class Store, class Records, class Same>
    void checkSheets(const QString &header, MakeRow row, MakeTotal total, Store store, Records records, Same same)
    {
        for (unsigned seed = 1; seed <= 80; ++seed) {
            SCOPED_TRACE(seed);
            std::mt19937 rng(seed);
            Sheet sheet(rng);
            std::vector<Row<Expected>> rows;
            const std::size_t count = 6 + sheet.pick(5);
            for (std::size_t i = 0; i < count; ++i)
                rows.push_back(row(sheet));
            spoil(sheet, rows, [&sheet, &total] { return total(sheet); });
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
    static const char *const workshops[] = {"Halfords", "Kwik Fit, Leeds", "ATS"};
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
    const qint64 cents = 50 + qint64(s.pick(s.chance(1, 2) ? 100000 : 1500000));
    const bool whole = s.chance(1, 5);
    e.cost = *Decimal::parse(QString::number(whole ? cents / 100 : cents / 100.0, 'f', whole ? 0 : 2));
    const QString currency = s.currencyCell();
    e.currency = s.currency();
    e.performer = s.chance(1, 2) ? PerformedBy::garage : PerformedBy::diy;
    e.workshop = e.performer == PerformedBy::garage ? QString::fromLatin1(s.any(workshops)) : QString();
    const int tenths = s.any(hours);
    e.hours = tenths / 10.0;
    e.notes = QString::fromLatin1(s.any(notes));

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
                 tenths == 0 && s.chance(1, 2) ? QString() : s.tenths(tenths),
                 e.notes};
    row.clean = e;
    return row;
}

QStringList maintenanceTotal(Sheet &s)
{
    // Words and an amount where a person puts them; every other cell empty.
    QStringList cells(12);
    static const int places[] = {0, 4, 5, 9, 11}; // date, jobs, description, workshop, notes
    const int at = s.any(places);
    if (at != 0 && s.chance(1, 2))
        cells[0] = s.day(s.someDay());
    cells[at] = QString::fromLatin1(s.any(kTotals));
    cells[6] = s.amount(100000 + qint64(s.pick(1000000)), false);
    return cells;
}

void sameEvent(const MaintenanceEvent &got, const EventRow &e)
{
    EXPECT_EQ(got.date(), Clock::startOfDay(e.day));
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
        header, maintenanceRow, maintenanceTotal,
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
    const qint64 cents = 50 + qint64(s.pick(s.chance(1, 2) ? 10000 : 500000));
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
    row.clean = e;
    return row;
}

QStringList inventoryTotal(Sheet &s)
{
    QStringList cells(12);
    static const int places[] = {0, 0, 9, 10}; // name, supplier, notes
    cells[s.any(places)] = QString::fromLatin1(s.any(kTotals));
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
        header, inventoryRow, inventoryTotal,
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

// A row whose cells stand off their columns, either way, is named before
// anything is stored and never stored in the wrong fields, whatever the
// answer; the rows around it are.
TEST_F(SheetImportTest, AShiftedMaintenanceRowIsNamedAndNeverStored)
{
    const struct {
        const char *name;
        const char *row;
        QString named;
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
         u"Line 4 has 13 cells, the header 12 (a comma inside an unquoted value?); it will be left out"_s},
        {"a cell left out at the end", "2023-04-01,47000,engine,completed,,Oil,50.00,GBP,garage,Kwik Fit,2",
         u"Line 4: 11 cells where most rows have 12 (a cell left out?); it will be imported"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QByteArray(kEventsHeader) + kGoodEvents + c.row + '\n');
        const auto store = [&](ImportFallbacks answer) {
            const MaintenanceImporter::Stored stored = MaintenanceImporter::store(
                path, vehicle->id(), vehicle->mileageUnit(), container->path(), nullptr, answer);
            ctx().takeIn(stored.changes);
            return stored;
        };
        const qsizetype before = qsizetype(vehicle->maintenanceEvents().size());
        const MaintenanceImporter::Stored asked = store(ImportFallbacks::ask);
        EXPECT_FALSE(asked.stored);
        EXPECT_EQ(asked.result.notesAhead, QStringList{c.named});
        EXPECT_EQ(qsizetype(vehicle->maintenanceEvents().size()), before);
        const bool leftOutEither = c.named.endsWith(u"left out"_s);
        EXPECT_EQ(asked.result.answers(), leftOutEither ? ImportAnswers::others : ImportAnswers::othersOrAll);
        for (const ImportFallbacks answer : {ImportFallbacks::leaveOut, ImportFallbacks::store}) {
            const MaintenanceImporter::Stored stored = store(answer);
            EXPECT_EQ(stored.result.imported, answer == ImportFallbacks::store && !leftOutEither ? 3 : 2);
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
    EXPECT_TRUE(asked.result.notesAhead[0].startsWith(u"Line 4 (“Oil filter”): "_s));
    EXPECT_TRUE(asked.result.notesAhead[0].endsWith(
        u"the cells from category on stand one column to the left (a cell left out before them?); it will be left "
        "out"_s))
        << asked.result.notesAhead[0].toStdString();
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
    const ImportResult wide = events("2023-03-01,46000,engine,completed,,Oil, filter,50.00,GBP,diy,,,\n");
    EXPECT_EQ(MaintenanceImporter::question(wide),
              u"1 row of this file is named below; it will be left out.\n\n"
              "Line 4 has 13 cells, the header 12 (a comma inside an unquoted value?); it will be left out"_s);
    EXPECT_EQ(wide.answers(), ImportAnswers::others);

    const ImportResult many = events("2023-03-01,46000,engine,completed,,Oil, filter,50.00,GBP,diy,,,\n"
                                     ",46000,engine,completed,,Oil,50.00,GBP,diy,,,\n"
                                     "2023-03-02,46000,engine,completed,,,,GBP,diy,,,\n"
                                     "2023-01-15,45000,cooling,completed,Coolant flush,80.00,GBP,garage,Halfords,,,\n"
                                     "2023-12-31,,,,,Total,105.00,GBP,,,,\n"
                                     "2023-04-01,47000,engine,completed,,Oil,50.00,GBP,garage,Kwik Fit,2\n");
    EXPECT_EQ(many.namedRows, 6);
    EXPECT_EQ(many.namedLeftOut, 4);
    EXPECT_EQ(many.notesAhead.size(), 6);
    EXPECT_TRUE(MaintenanceImporter::question(many).startsWith(
        u"6 rows of this file are named below. “Import the Others” leaves them out; “Import All” imports them as "
        "described (4 of them will be left out either way).\n\n"_s));
    EXPECT_EQ(many.answers(), ImportAnswers::othersOrAll);

    const InventoryImporter::Stored noName = InventoryImporter::store(
        write("name,quantity,unitPrice\nOil,1,9.50\n,3,4.00\n"), vehicle->id(), container->path(), nullptr,
        ImportFallbacks::ask);
    EXPECT_FALSE(noName.stored);
    EXPECT_EQ(InventoryImporter::question(noName.result),
              u"1 row of this file is named below; it will be left out.\n\nLine 3: no name; it will be left out"_s);
    EXPECT_EQ(vehicle->inventoryItems().size(), 0u);
}

// A total row in the common wordings, wherever its words stand, in a row
// with no other record text, is named; under "Import the Others" the sum of
// what is stored is the sum of the records.
TEST_F(SheetImportTest, TotalRowsAreNamedInTheirCommonWordingsWhereverTheyStand)
{
    const struct {
        const char *row;
        bool total;
    } cases[] = {
        {"2023-12-31,,,,,Totals,45.00,GBP,,,,", true},
        {"2023-12-31,,,,,Total 2024,45.00,GBP,,,,", true},
        {"2023-12-31,,,,,Year total,45.00,GBP,,,,", true},
        {"2023-12-31,,,,,TOTAL (GBP),45.00,GBP,,,,", true},
        {"2023-12-31,,,,,Sub-total:,45.00,GBP,,,,", true},
        {"2023-12-31,,,,,Running total,45.00,GBP,,,,", true},
        {"2023-12-31,,,,,2024 TOTAL £,45.00,GBP,,,,", true},
        {"2023-12-31,,,,,,405.00,GBP,,,,Total", true},
        {"2023-12-31,,,,Grand total,,45.00,GBP,,,,", true},
        {"2023-12-31,,,,,,45.00,GBP,,Subtotal,,", true},
        {"2023-12-31,,,,,Total loss assessment,45.00,GBP,,,,", false},
        {"2023-12-31,,,,,Valeting,45.00,GBP,,,,Sum agreed by phone", false},
        {"2023-12-31,,,,,Oil,45.00,GBP,,,,Total", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        const QString path = write(QByteArray(kEventsHeader) + c.row + '\n');
        const MaintenanceImporter::Stored asked = MaintenanceImporter::store(
            path, vehicle->id(), vehicle->mileageUnit(), container->path(), nullptr, ImportFallbacks::ask);
        EXPECT_EQ(asked.stored, !c.total);
        if (c.total) {
            ASSERT_EQ(asked.result.notesAhead.size(), 1);
            EXPECT_TRUE(asked.result.notesAhead[0].endsWith(u"looks like a total of the rows above; it will be imported"_s))
                << asked.result.notesAhead[0].toStdString();
            const MaintenanceImporter::Stored others = MaintenanceImporter::store(
                path, vehicle->id(), vehicle->mileageUnit(), container->path(), nullptr, ImportFallbacks::leaveOut);
            EXPECT_EQ(others.result.imported, 0);
        }
        ctx().takeIn(asked.changes);
        EXPECT_EQ(vehicle->maintenanceEvents().size(), c.total ? 0u : 1u);
        for (MaintenanceEvent *e : vehicle->maintenanceEvents())
            ctx().deleteCascading(e);
        ctx().save();
    }
}

} // namespace
