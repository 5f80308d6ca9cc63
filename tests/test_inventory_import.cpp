// The inventory importer: CSV columns and their other spellings, the
// fallbacks of every field with the notes that name them, JSON documents with
// exact prices, the errors, and an import that is all or nothing.

#include "Models/ModelContext.h"
#include "Models/StoreReadConnection.h"
#include "Services/Common/BackgroundJob.h"
#include "Services/Interchange/ImportError.h"
#include "Services/Interchange/ImportResult.h"
#include "Services/Inventory/InventoryImporter.h"
#include "Services/Inventory/InventoryItemDraft.h"
#include "support/StoreFixture.h"

#include <QFile>
#include <QTest>

#include <thread>

using namespace dulvo;
using namespace dulvo::test;

// GoogleTest finds PrintTo through the namespace of the argument's type. QString lives in the
// global one, so this overload must stay outside the unnamed namespace below; inside it, failure
// messages would no longer show the text in quotes.
void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The parse result is dereferenced unchecked, so this is only for literals known to be valid
// decimals.
Decimal dec(const char *t) { return *Decimal::parse(t); }
// Dates without a time of day are the start of that local calendar day.
QDateTime localDay(int y, int m, int d) { return Clock::startOfDay(QDate(y, m, d)); }

// Gives each test a store that already holds one saved vehicle, and helpers that write a file and
// run it through the importer. Tests that need the two steps apart, first asking and then storing,
// call InventoryImporter::store themselves.
class ImportTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, because the vehicle is built in the context it provides.
        StoreTest::SetUp();
        vehicle = Build::vehicle(ctx());
        // The importer gets only the vehicle's id and the store's path and works through its own
        // connection, so a vehicle that was not yet saved could not be found there.
        ctx().save();
    }
    // Writes the content under the test's directory and returns the path. WriteOnly truncates, so
    // a loop can reuse "items.csv" for each case. The QFile closes when the function returns,
    // which flushes the bytes before the importer opens the path.
    QString file(const QString &name, const QByteArray &content)
    {
        const QString p = dir.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return p;
    }
    // As the tab imports: the file read and its items stored through a
    // connection of the import's own, then taken in by this context.
    InventoryImporter::Result importFile(const QString &path)
    {
        // The null argument stands where a JobControl can go, so this import cannot be cancelled.
        // ImportFallbacks::store imports without asking: unreadable cells take their fallback, and
        // the notes come back in the result.
        const InventoryImporter::Stored stored =
            InventoryImporter::store(path, vehicle->id(), ctx().container()->path(), nullptr, ImportFallbacks::store);
        // Until the changes are taken in, this context does not show what the other connection
        // wrote, so checks through vehicle or itemNamed must come after it. If store throws, this
        // line is not reached and the context stays as it was.
        ctx().takeIn(stored.changes);
        return stored.result;
    }
    // Errors pass through as InventoryImportError; tests of failing files catch them around this
    // call.
    InventoryImporter::Result import(const QString &name, const QByteArray &content)
    {
        return importFile(file(name, content));
    }
    // Compares the exact stored name and returns the first match, or null when there is none.
    // Tests that import the same names repeatedly clear the items between cases, or they could
    // look at an item of an earlier case.
    InventoryItem *itemNamed(const QString &name)
    {
        for (InventoryItem *i : vehicle->inventoryItems())
            if (i->name() == name)
                return i;
        return nullptr;
    }
    // Set anew in SetUp for each test and not deleted here. A test that reopens the store fetches
    // the vehicle again instead of using this pointer.
    Vehicle *vehicle = nullptr;
};

TEST_F(ImportTest, CsvWithNameAndQuantityOnlyTakesTheDefaults)
{
    // The clock is moved five seconds past the time of the set-up, so the dates checked below can
    // only come from the import and not from building the vehicle.
    Clock::setNow(kTestNow.addSecs(5));
    // The quantity cell of Filter is empty, which counts as not given: it becomes 1 without a
    // note. A cell holding text that is no number also becomes 1, but is named, as the next test
    // shows with "x".
    const auto r = import("items.csv", "name,quantity\nOil,3\nFilter,\n");
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_TRUE(r.notes.isEmpty());
    InventoryItem *oil = itemNamed("Oil");
    ASSERT_TRUE(oil);
    EXPECT_EQ(oil->quantity(), 3);
    EXPECT_EQ(oil->category(), InventoryCategory::other);
    EXPECT_EQ(oil->unit(), InventoryUnit::piece);
    EXPECT_EQ(oil->unitPrice(), Decimal(0));
    // The file has no currency column, so this is the importer's own default. The vehicle's
    // currency is used when the column exists but its cell is empty or not a code.
    EXPECT_EQ(oil->currency(), "GBP");
    EXPECT_EQ(oil->purchaseDate(), kTestNow.addSecs(5));
    EXPECT_EQ(oil->packSize(), 0);
    EXPECT_EQ(oil->lowStockThreshold(), 0);
    EXPECT_EQ(itemNamed("Filter")->quantity(), 1);
    // An import also counts as a change to the vehicle, so its updated date moves to the time of
    // the import.
    EXPECT_EQ(vehicle->updatedDate(), kTestNow.addSecs(5));
    EXPECT_EQ(rowCount("InventoryItem"), 2);
}

// Header names match whatever their case, spaces or underscores, and two columns can feed one
// field. Each data row below mixes cells that read with cells that need a fallback, and the list
// of notes at the end must account for each fallback that is worth naming.
TEST_F(ImportTest, CsvCellsColumnsAndFallbacks)
{
    const QByteArray csv =
        "Name,Quantity,Unit Price,Price,Part Number,Part,Unit,Category,Order Date,Pack_Size,Currency\n"
        "A,0,abc,4.99,,P-1,Liter,Wear_Parts,15/07/2024,-6,\n"
        "B,\"2,5\",3,4.99,PN,P-2,litre,Wear Parts,2024-03-05,4,EUR\n"
        "C,x,,,,,pcs,,5 March 2024,,USD\n"
        "D,1,,,,,,,05/08/0021,,\n"
        ",7\n";
    // The extension is written in capitals on purpose: the format is chosen by it without regard
    // to case.
    const auto r = import("items.CSV", csv);
    // An assertion that stops the test, because the items looked up below are dereferenced without
    // a null check.
    ASSERT_EQ(r.imported, 4);
    EXPECT_EQ(r.skipped, 1); // the row without a name

    InventoryItem *a = itemNamed("A");
    // A written 0 is a quantity like any other and must not be mistaken for a missing one, which
    // would give 1.
    EXPECT_EQ(a->quantity(), 0);
    EXPECT_EQ(a->unitPrice(), dec("4.99"));  // "unitprice" gives way to "price"
    EXPECT_EQ(a->partNumber(), "");          // the part number column wins, even empty
    // Units and categories ignore case, and an underscore is accepted, so "Wear_Parts" reads.
    // "Wear Parts" with a space in row B does not and falls back to Other.
    EXPECT_EQ(a->unit(), InventoryUnit::liter);
    EXPECT_EQ(a->category(), InventoryCategory::wearParts);
    EXPECT_EQ(a->purchaseDate(), localDay(2024, 7, 15)); // 23:00 UTC the day before, in summer time
    // A pack size of -6 is replaced by 0 and named, and the item is kept. A negative quantity or
    // price instead drops the whole item, as a later test shows.
    EXPECT_EQ(a->packSize(), 0);
    EXPECT_EQ(a->currency(), vehicle->purchaseCurrency()); // an empty cell takes the vehicle's

    InventoryItem *b = itemNamed("B");
    // "2,5" has a single digit after the comma, so it cannot be a grouped number and reads as 2.5.
    EXPECT_EQ(b->quantity(), 2.5);
    // Both price columns hold a number here, 3 and 4.99, and "Unit Price" wins. "Price" only steps
    // in when the first does not read, as in row A.
    EXPECT_EQ(b->unitPrice(), dec("3"));
    EXPECT_EQ(b->partNumber(), "PN");
    EXPECT_EQ(b->unit(), InventoryUnit::piece);
    EXPECT_EQ(b->category(), InventoryCategory::other);
    EXPECT_EQ(b->purchaseDate(), localDay(2024, 3, 5));
    EXPECT_EQ(b->packSize(), 4);

    InventoryItem *c = itemNamed("C");
    EXPECT_EQ(c->quantity(), 1);
    // The month is written as a word, which is none of the accepted forms, so the item takes the
    // time of the import.
    EXPECT_EQ(c->purchaseDate(), kTestNow);
    // 05/08/0021 has the form of a date, but its year lies outside 1900 to 2100, so it is refused
    // for its range and gets a note of its own.
    EXPECT_EQ(itemNamed("D")->purchaseDate(), kTestNow);

    // The result names every row and cell it could not read.
    const QStringList expected = {
        "Line 2 (\u201CA\u201D): currency is empty; used the vehicle's currency",
        "Line 2 (\u201CA\u201D): pack size below zero; used 0",
        "Line 3 (\u201CB\u201D): category \u201CWear Parts\u201D is not known; used Other",
        "Line 3 (\u201CB\u201D): unit \u201Clitre\u201D is not known; used Piece",
        "Line 4 (\u201CC\u201D): quantity \u201Cx\u201D is not a number; used 1",
        "Line 4 (\u201CC\u201D): unit \u201Cpcs\u201D is not known; used Piece",
        "Line 4 (\u201CC\u201D): purchase date \u201C5 March 2024\u201D is in none of yyyy-MM-dd, dd/MM/yyyy and "
        "MM/dd/yyyy; used the time of the import",
        "Line 5 (\u201CD\u201D): currency is empty; used the vehicle's currency",
        "Line 5 (\u201CD\u201D): purchase date \u201C05/08/0021\u201D is not from 1900 to 2100; used the time of the "
        "import",
        "Line 6: 2 cells where most rows have 11 (a cell left out?); no name; it was left out",
    };
    EXPECT_EQ(r.notes, expected) << r.notes.join("\n").toStdString();
    // The first line holds the counts, and each note follows on a line of its own.
    EXPECT_EQ(InventoryImporter::resultMessage(r), "Imported 4 items \u00B7 Skipped 1\n" + expected.join("\n"));
}

// A purchase date on a day the zone skipped whole is no date: it is named,
// and the item takes the time of the import, as for any date not read.
TEST_F(ImportTest, APurchaseDateOnADayTheZoneSkippedIsNamedAndNotUsed)
{
    // The day after the gap is kept as a plain QDate, because the instant it starts at depends on
    // the zone, which is only set inside the loop. The two cases swap the written forms, so both
    // the slash form and the ISO form meet a skipped day.
    const struct {
        const char *zone;
        const char *skipped, *after;
        QDate afterDay;
    } cases[] = {
        {"Pacific/Kiritimati", "31/12/1994", "1995-01-01", {1995, 1, 1}},
        {"Pacific/Apia", "2011-12-30", "31/12/2011", {2011, 12, 31}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        // Must come before the import and before localDay below, since both work out the start of
        // a day in the current zone.
        Clock::setTimeZone(QTimeZone(c.zone));
        const auto r = import("items.csv", QStringLiteral("name,purchaseDate\nSkipped,%1\nAfter,%2\n")
                                                .arg(c.skipped, c.after)
                                                .toUtf8());
        // The unusable date does not cost the item: both rows are stored, and only the first takes
        // the fallback.
        EXPECT_EQ(r.imported, 2);
        EXPECT_EQ(r.notes, QStringList{QStringLiteral("Line 2 (\u201CSkipped\u201D): purchase date \u201C%1\u201D is a "
                                                      "day the clocks skipped in %2; used the time of the import")
                                           .arg(QString::fromLatin1(c.skipped), QString::fromLatin1(c.zone))});
        EXPECT_EQ(itemNamed("Skipped")->purchaseDate(), kTestNow);
        // The day right after the gap must still read normally, which shows that only the missing
        // day is refused.
        EXPECT_EQ(itemNamed("After")->purchaseDate(), localDay(c.afterDay.year(), c.afterDay.month(), c.afterDay.day()));
        for (InventoryItem *i : vehicle->inventoryItems())
            ctx().deleteCascading(i);
        // Saved so that the rows leave the store as well as the context; the next case then starts
        // with no items and finds its own by name.
        ctx().save();
    }
}

TEST_F(ImportTest, JsonKeepsPriceDigitsTrimsNamesAndSkipsBlankOnes)
{
    // The document mixes what is accepted silently (an unknown nested field, null for an optional
    // value, a category in capitals) with what is named: a blank name, a price too large to hold
    // and a date that does not read.
    const QByteArray json = R"({"version": 2, "items": [
        {"name": " Oil ", "category": "FLUIDS", "purchaseDate": "2024-01-15", "quantity": 4.5, "unit": "liter",
         "unitPrice": 6.123456789012345678901234, "currency": "EUR", "packSize": 5, "extra": {"x": [1, 2]}},
        {"name": "  ", "category": "parts", "purchaseDate": "2024-01-15"},
        {"name": "Pads", "category": "parts", "purchaseDate": "bad", "quantity": null, "unitPrice": 1e999},
        {"name": "Plugs", "category": "parts", "purchaseDate": "01/02/2024", "brand": null, "supplier": "\ufeffAuto"}
    ]})";
    const auto r = import("items.json", json);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.skipped, 1);
    InventoryItem *oil = itemNamed("Oil");
    ASSERT_TRUE(oil);
    // The price has 25 significant digits, more than a double can carry, so it has to be taken
    // from the text of the document; a detour through a double would change the last digits.
    EXPECT_EQ(oil->unitPrice(), dec("6.123456789012345678901234"));
    EXPECT_EQ(oil->category(), InventoryCategory::fluids);
    EXPECT_EQ(oil->quantity(), 4.5);
    EXPECT_EQ(oil->packSize(), 5);
    InventoryItem *pads = itemNamed("Pads");
    // A null quantity counts as not given, so it becomes 1 and is missing from the notes below.
    EXPECT_EQ(pads->quantity(), 1);
    // 1e999 is a well-formed JSON number but beyond range, so the price becomes 0 and the item
    // stays.
    EXPECT_EQ(pads->unitPrice(), Decimal(0));
    EXPECT_EQ(pads->purchaseDate(), kTestNow);
    // In JSON a date with slashes is read day first, so 01/02/2024 is 1 February and needs no note
    // about a second reading, unlike in CSV.
    EXPECT_EQ(itemNamed("Plugs")->purchaseDate(), localDay(2024, 2, 1));
    EXPECT_EQ(itemNamed("Plugs")->brand(), "");
    EXPECT_EQ(itemNamed("Plugs")->supplier(), QStringLiteral("\uFEFFAuto")); // a zero-width no-break space first is kept
    // Items are counted from 1. Item 3 has two notes of its own, where CSV joins only some
    // findings of a row into one.
    EXPECT_EQ(r.notes,
              QStringList({"Item 2: no name; it was left out", "Item 3 (\u201CPads\u201D): unit price is a number beyond range; used 0",
                           "Item 3 (\u201CPads\u201D): purchase date \u201Cbad\u201D is in neither yyyy-MM-dd nor "
                           "dd/MM/yyyy; used the time of the import"}));
    EXPECT_TRUE(InventoryImporter::resultMessage(r).startsWith("Imported 3 items \u00B7 Skipped 1\n"));

    // Importing the same file again adds every item again.
    EXPECT_EQ(import("again.json", json).imported, 3);
    // Three items from each of the two imports: existing items are neither matched by name nor
    // replaced.
    EXPECT_EQ(rowCount("InventoryItem"), 6);
}

TEST_F(ImportTest, AnItemTheEditorWouldRefuseIsLeftOutAndNamed)
{
    // One case per rule of the item editor a file can break; the good items
    // around it are stored.
    const struct {
        // Only used as the trace of the case, so that a failure tells which rule broke.
        const char *rule;
        QByteArray csvRow; // name,quantity,unitPrice
        // Goes in after the required category and purchase date, so the broken rule is the only
        // reason for the item to be refused.
        const char *jsonFields;
        QString note;
    } cases[] = {
        {"a name", " ,2,1.00", R"("name": " ", "quantity": 2)", "no name; it was left out"},
        {"quantity not below zero", "Coolant G13 1L,-1,9.99", R"("name": "Coolant G13 1L", "quantity": -1)",
         "(\u201CCoolant G13 1L\u201D): quantity -1 is below zero; it was left out"},
        {"unit price not below zero", "Coolant G13 1L,1,-9.99", R"("name": "Coolant G13 1L", "unitPrice": -9.99)",
         "(\u201CCoolant G13 1L\u201D): unit price -9.99 is below zero; it was left out"},
    };
    // Running total of rows in the store. This loop does not clear between cases, so the expected
    // count grows.
    int stored = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        const auto csv = import("items.csv", "name,quantity,unitPrice\nOil,1,5\n" + c.csvRow + "\nPads,2,30\n");
        EXPECT_EQ(csv.imported, 2);
        EXPECT_EQ(csv.skipped, 1);
        const QString where = c.note.startsWith('(') ? "Line 3 " : "Line 3: ";
        EXPECT_EQ(csv.notes, QStringList{where + c.note}) << csv.notes.join("\n").toStdString();

        const auto json = import("items.json", R"({"items": [
            {"name": "Oil", "category": "fluids", "purchaseDate": "2024-01-15"},
            {"category": "fluids", "purchaseDate": "2024-01-15", )" + QByteArray(c.jsonFields) + R"(},
            {"name": "Pads", "category": "parts", "purchaseDate": "2024-01-15"}]})");
        EXPECT_EQ(json.imported, 2);
        EXPECT_EQ(json.skipped, 1);
        const QString item = c.note.startsWith('(') ? "Item 2 " : "Item 2: ";
        EXPECT_EQ(json.notes, QStringList{item + c.note}) << json.notes.join("\n").toStdString();
        // Two good items from the CSV and two from the JSON, so the three cases end at 12 rows.
        stored += 4;
        EXPECT_EQ(rowCount("InventoryItem"), stored);
    }
    // What the importer lets through must also pass the editor's own check, or an imported item
    // could not be saved again after being opened there.
    for (const InventoryItem *i : vehicle->inventoryItems())
        EXPECT_TRUE(InventoryItemDraft::forItem(*i).isValid());
}

TEST_F(ImportTest, AFileOfManyChunksIsHeldBackWholeUntilTheUserSaysSo)
{
    QByteArray csv = "name,quantity\n";
    for (int i = 1; i <= 4500; ++i)
        csv += "Part " + QByteArray::number(i) + ',' + (i == 4200 ? QByteArray("lots") : QByteArray("2")) + '\n';
    const QString path = file("items.csv", csv);
    const QString store = ctx().container()->path();
    // With ask, the importer stores the file only if there is nothing to name. Otherwise it stores
    // nothing and returns the notes for the question.
    const InventoryImporter::Stored asked =
        InventoryImporter::store(path, vehicle->id(), store, nullptr, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(asked.result.namedRows, 1);
    // None of the 4199 good rows before the bad one may stay in the store while the user has not
    // answered.
    EXPECT_EQ(rowCount("InventoryItem"), 0);
    EXPECT_EQ(InventoryImporter::question(asked.result),
              "1 row of this file is named below. \u201CImport the Others\u201D leaves it out; \u201CImport All\u201D "
              "imports it as described.");
    // notesAhead words the note for what is still to happen ("will be used"), while notes tells
    // what was done ("used").
    EXPECT_EQ(asked.result.notesAhead.toStringList(),
              QStringList{"Line 4201 (\u201CPart 4200\u201D): quantity \u201Clots\u201D is not a number; 1 will be used"});
    // The bad row is imported too, with quantity 1, so the count is the full 4500.
    EXPECT_EQ(importFile(path).imported, 4500);
    EXPECT_EQ(rowCount("InventoryItem"), 4500);
}

TEST_F(ImportTest, RowsAsSpreadsheetsWriteThem)
{
    // Rows of empty cells are blank lines; a row shifted by an unquoted comma
    // is left out whatever its cells hold, rather than stored with each
    // value in the field of the next column.
    const auto r = import("items.csv", "name,quantity,unitPrice,currency,purchaseDate,supplier\n"
                                       "Coolant G13, 1L,2,9.99,GBP,2024-01-01,Halfords\n"
                                       "Oil,1,5.00,GBP,2024-01-01,Halfords\n"
                                       ",,,,,\n"
                                       " ,\"\", ,,,,,,,\n");
    // The last row has ten cells, more than the header, but all are blank. It still counts as a
    // blank line and not as a row that is too wide.
    EXPECT_EQ(r.imported, 1);
    // Only the shifted Coolant row counts as skipped; the two rows of empty cells are neither
    // counted nor named.
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.notes,
              QStringList{"Line 2 has 7 cells, the header 6 (a comma inside an unquoted value?); it was left out"})
        << r.notes.join("\n").toStdString();
    ASSERT_EQ(vehicle->inventoryItems().size(), 1u);
    EXPECT_EQ(itemNamed("Oil")->supplier(), "Halfords");
}

TEST_F(ImportTest, EmptyCellsAtTheEndOfTheHeaderAreNoColumns)
{
    // A row shifted by an unquoted comma has as many cells as the header,
    // but a value beyond its last named column.
    const auto r = import("items.csv", "name,quantity,unitPrice,currency,purchaseDate,supplier,\n"
                                       "Oil,1,5.00,GBP,2024-01-01,Halfords\n"
                                       "Coolant G13, 1L,2,9.99,GBP,2024-01-01,Halfords\n"
                                       "Filter,1,7.50,GBP,2024-01-01,Halfords\n");
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.notes,
              QStringList{"Line 3 has 7 cells, the header 6 (a comma inside an unquoted value?); it was left out"})
        << r.notes.join("\n").toStdString();
    // Had the seven-cell row been taken as fitting, its values would sit one field too far right,
    // for example 9.99 as the currency.
    for (InventoryItem *item : vehicle->inventoryItems()) {
        EXPECT_EQ(item->currency(), "GBP");
        EXPECT_EQ(item->supplier(), "Halfords");
    }
}

// A total row as spreadsheets write one is named before anything is stored,
// and never stored.
TEST_F(ImportTest, ATotalRowIsNamedAndNeverStored)
{
    // Sum is an item despite its name, because its brand and part number are filled. Subtotal and
    // TOTAL carry nothing but figures and a currency.
    const QString path = file("items.csv", "name,brand,partNumber,category,quantity,unit,unitPrice,currency\n"
                                           "Oil,Castrol,,fluids,5,liter,6.20,GBP\n"
                                           "Sum,Liqui Moly,LM-1,additives,2,piece,9.00,GBP\n"
                                           "Subtotal ,,,,7,,\"£1,270.98\",\n"
                                           "TOTAL,,,,7,,\"£1,270.98\",GBP\n");
    const InventoryImporter::Stored asked =
        InventoryImporter::store(path, vehicle->id(), ctx().container()->path(), nullptr, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(rowCount("InventoryItem"), 0);
    // The question offers no choice between the two imports, since these rows are left out
    // whatever the answer.
    EXPECT_EQ(InventoryImporter::question(asked.result), "2 rows of this file are named below; they will be left out.");
    EXPECT_EQ(asked.result.notesAhead.toStringList(),
              (QStringList{"Line 4 (\u201CSubtotal\u201D): looks like a total of the rows above; it will be left out",
                           "Line 5 (\u201CTOTAL\u201D): looks like a total of the rows above; it will be left out"}));
    // This imports with the fallbacks allowed, which still must not bring the two totals in: Oil
    // and Sum are the 2 items.
    const auto r = importFile(path);
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(rowCount("InventoryItem"), 2);
}

// Prices as sheets of other conventions write them: Indian grouping and
// signs, Swiss francs, signs after the number; a title above the header.
TEST_F(ImportTest, PricesInTheUsualLocalFormsAreRead)
{
    // The title line above the header is passed over without a note, and "Datum" is read as the
    // purchase date. The dots in "Rs.", "SFr." and "Fr." belong to the currency sign and must not
    // be taken for decimal points.
    const auto r = import("items.csv", "Parts bought in 2024\n"
                                       "Name,Quantity,Price,Currency,Datum\n"
                                       "Oil,1,\"₹1,23,456.50\",INR,25/03/2024\n"
                                       "Filter,2,Rs. 450,INR,\n"
                                       "Pads,\"1,000\",\"Rs 1,200.00\",INR,\n"
                                       "Wiper,1,SFr. 45.00,,\n"
                                       "Bulb,1,Fr. 12.95,CHF,\n"
                                       "Plug,1,5 €,EUR,\n"
                                       "Wax,1,C$5,CAD,\n");
    EXPECT_EQ(r.imported, 7);
    EXPECT_TRUE(r.notes.isEmpty()) << r.notes.join("\n").toStdString();
    // Prices are compared as decimals, so "1200" matches the cell "Rs 1,200.00". Wiper's currency
    // cell is empty, and CHF comes from the sign in its price, which is why no empty currency is
    // named.
    const struct {
        const char *name;
        const char *price;
        const char *currency;
    } expected[] = {{"Oil", "123456.50", "INR"}, {"Filter", "450", "INR"}, {"Pads", "1200", "INR"},
                    {"Wiper", "45", "CHF"},      {"Bulb", "12.95", "CHF"},  {"Plug", "5", "EUR"},
                    {"Wax", "5", "CAD"}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        InventoryItem *item = itemNamed(e.name);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->unitPrice(), dec(e.price));
        EXPECT_EQ(item->currency(), e.currency);
    }
    // "1,000" alone could be one or a thousand; other cells of the file such as "1,200.00" show
    // that the point is the decimal mark, so the comma groups.
    EXPECT_EQ(itemNamed("Pads")->quantity(), 1000);
    EXPECT_EQ(itemNamed("Oil")->purchaseDate(), localDay(2024, 3, 25));
}

// Prices are read as the price field reads them; an empty currency is named
// and takes the vehicle's, a sign that names several currencies its usual one.
TEST_F(ImportTest, PricesAndCurrenciesAreReadAsTheEditorReadsThem)
{
    vehicle->setPurchaseCurrency("EUR");
    // The importer reads the vehicle through its own connection, so the new currency has to be in
    // the store and not just in this context.
    ctx().save();
    const QString path = file("items.csv", "name,quantity,unitPrice,currency\n"
                                           "Oil,1,45.00,\n"
                                           "Filter,1,£45.00,EUR\n"
                                           "Plug,1,\"¥10,000\",\n"
                                           "Wiper,1,\"£1,568.31\",gbp\n");
    const InventoryImporter::Stored asked =
        InventoryImporter::store(path, vehicle->id(), ctx().container()->path(), nullptr, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    // Three of the four rows are named. Wiper is not, because "gbp" is accepted in small letters
    // and agrees with the pound sign in its price.
    EXPECT_EQ(InventoryImporter::question(asked.result),
              "3 rows of this file are named below. \u201CImport the Others\u201D leaves them out; \u201CImport "
              "All\u201D imports them as described.");
    // Plug's currency cell is empty as well, but its price carries a sign, so the note is about
    // that sign and not about the empty cell.
    EXPECT_EQ(asked.result.notesAhead.toStringList(),
              (QStringList{"Line 2 (\u201COil\u201D): currency is empty; the vehicle's currency will be used",
                           "Line 3 (\u201CFilter\u201D): unit price \u201C£45.00\u201D is in GBP, not EUR; 0 will be used",
                           "Line 4 (\u201CPlug\u201D): unit price \u201C¥10,000\u201D names more than one currency; JPY "
                           "will be used"}));
    EXPECT_EQ(importFile(path).imported, 4);
    EXPECT_EQ(itemNamed("Oil")->currency(), "EUR");
    EXPECT_EQ(itemNamed("Oil")->unitPrice(), dec("45.00"));
    EXPECT_EQ(itemNamed("Filter")->currency(), "EUR");
    // The price and the currency cell contradict each other. The cell wins and the amount becomes
    // 0, since 45 pounds stored as 45 euros would be wrong.
    EXPECT_EQ(itemNamed("Filter")->unitPrice(), Decimal(0));
    EXPECT_EQ(itemNamed("Plug")->currency(), "JPY");
    EXPECT_EQ(itemNamed("Plug")->unitPrice(), Decimal(10000));
    EXPECT_EQ(itemNamed("Wiper")->unitPrice(), dec("1568.31"));
}

// A spreadsheet program ends the header with an empty cell and pads every
// row to its width, so a row shifted by an unquoted comma has no value beyond
// the named columns; its cells do not read as their columns' types. It is
// named before anything is stored and left out whatever the answer, never
// stored with its values in the wrong fields.
TEST_F(ImportTest, AShiftedRowPaddedToTheHeadersWidthIsNamedAndNeverStored)
{
    // The Coolant row has seven cells, just as many as the header with its empty end, so the width
    // gives nothing away. Read by column, its quantity is "1L", its currency "9.99" and its date
    // "GBP", and that gives it away.
    const QString path = file("items.csv", "name,quantity,unitPrice,currency,purchaseDate,supplier,\n"
                                           "Oil,1,5.00,GBP,2024-01-01,Halfords,\n"
                                           "Coolant G13, 1L,2,9.99,GBP,2024-01-01,\n"
                                           "Filter,1,7.50,GBP,2024-01-01,Halfords,\n");
    const InventoryImporter::Stored asked =
        InventoryImporter::store(path, vehicle->id(), ctx().container()->path(), nullptr, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(rowCount("InventoryItem"), 0);
    // All findings of the row are joined in one note. The unit price is not among them, because
    // the shifted value there, "2", reads as a price.
    EXPECT_EQ(asked.result.notesAhead.toStringList(),
              QStringList{"Line 3 (\u201CCoolant G13\u201D): quantity \u201C1L\u201D is not a number; currency "
                          "\u201C9.99\u201D is not a currency code; purchase date \u201CGBP\u201D is in none of "
                          "yyyy-MM-dd, dd/MM/yyyy and MM/dd/yyyy; the cells from quantity on stand one column to the "
                          "right (a comma inside an unquoted value?); it will be left out"})
        << asked.result.notesAhead.toStringList().join("\n").toStdString();
    // Both answers must give the same outcome, because a shifted row has no fallback that would
    // make sense.
    for (const ImportFallbacks answer : {ImportFallbacks::leaveOut, ImportFallbacks::store}) {
        const InventoryImporter::Stored stored =
            InventoryImporter::store(path, vehicle->id(), ctx().container()->path(), nullptr, answer);
        ctx().takeIn(stored.changes);
        EXPECT_EQ(stored.result.imported, 2);
        EXPECT_EQ(stored.result.skipped, 1);
    }
    // Two good rows from each of the two answers.
    EXPECT_EQ(rowCount("InventoryItem"), 4);
    for (InventoryItem *item : vehicle->inventoryItems()) {
        EXPECT_EQ(item->currency(), "GBP");
        EXPECT_EQ(item->supplier(), "Halfords");
    }
}

// Each cell is read as its column's type, numbers by the decimal mark the
// file's other number cells show. A row with a cell that does not read, or
// that looks like a total, is named before anything is stored with its line,
// its column and what the cell holds; "Import the Others" leaves it out and
// "Import All" stores what the note said.
TEST_F(ImportTest, ARowWithACellThatDoesNotReadAsItsColumnsTypeIsNamedFirst)
{
    // With the vehicle in EUR, the two sources of a currency can be told apart below: GBP is
    // expected where the file has no currency column, EUR where the cell is there but does not
    // read.
    vehicle->setPurchaseCurrency("EUR");
    ctx().save();
    // The table pairs cells with the rest of their file. "5,000" is 5000 beside 12.50, which shows
    // a decimal point, while "1,500" is 1.5 beside "12,50", which shows a decimal comma. Beside a
    // plain 3 nothing decides, so "5,000" is named with both readings and 5000 is used.
    const struct {
        const char *name;
        QByteArray csv;     // the item named "Part" is looked at
        QStringList named;  // the notes as the question shows them
        double quantity;    // Import All's item
        // "BHD 0.125" reads one way only, since no grouped number starts with a lone 0. "BHD
        // 7.250" could be 7.25 or a grouped 7250, so it is named and 7.25 is used.
        const char *price;
        // A bare dollar sign is named and becomes USD, but beside AUD in the currency cell it
        // agrees with that row and needs no note.
        const char *currency;
        // 03/04/2024 alone is named and taken as 3 April. With 12/31/2023 elsewhere in the file,
        // where 31 can only be a day, the file is month first and the same cell means 4 March,
        // without a note.
        QDate day = {}; // its purchase date, where looked at
    } cases[] = {
        {"a quantity grouped in a file of points",
         "name,quantity,unit,unitPrice\nPart,\"5,000\",milliliter,0.01\nWax,1,piece,12.50\n", {}, 5000, "0.01", "GBP"},
        {"a quantity grouped, the mark shown after it",
         "name,quantity,unitPrice\nPart,\"5,000\",1\nWax,1,\"1,234.50\"\n", {}, 5000, "1", "GBP"},
        {"a file of commas", "name,quantity,unitPrice\nPart,\"1,500\",\"12,50\"\n", {}, 1.5, "12.50", "GBP"},
        {"no other number shows the mark: the locale's reading", "name,quantity,unitPrice\nPart,\"5,000\",3\n",
         {"Line 2 (\u201CPart\u201D): quantity \u201C5,000\u201D may be 5000 or 5 (the file's other numbers do not "
          "show which); 5000 will be used"},
         5000, "3", "GBP"},
        {"a currency spelt out", "name,unitPrice,currency\nPart,4.99,Euro\n",
         {"Line 2 (\u201CPart\u201D): currency \u201CEuro\u201D is not a currency code; the vehicle's currency will be "
          "used"},
         1, "4.99", "EUR"},
        {"a currency sign beside a price in another", "name,unitPrice,currency\nPart,£4.99,\u20AC\n",
         {"Line 2 (\u201CPart\u201D): unit price \u201C£4.99\u201D is in GBP, not EUR; 0 will be used"}, 1, "0",
         "EUR"},
        {"a currency sign", "name,unitPrice,currency\nPart,4.99,\u00A3\n", {}, 1, "4.99", "GBP"},
        {"a sign of several currencies", "name,unitPrice,currency\nPart,4.99,$\n",
         {"Line 2 (\u201CPart\u201D): currency \u201C$\u201D names more than one currency; USD will be used"}, 1,
         "4.99", "USD"},
        {"a price of several currencies", "name,unitPrice\nPart,$4.99\n",
         {"Line 2 (\u201CPart\u201D): unit price \u201C$4.99\u201D names more than one currency; USD will be used"},
         1, "4.99", "USD"},
        {"a dollar price in a dollar row", "name,unitPrice,currency\nPart,4.99$,AUD\n", {}, 1, "4.99", "AUD"},
        {"the code of no currency", "name,unitPrice,currency\nPart,4.99,XXX\n",
         {"Line 2 (\u201CPart\u201D): currency \u201CXXX\u201D is not a currency code; the vehicle's currency will be "
          "used"},
         1, "4.99", "EUR"},
        {"a dinar price", "name,unitPrice\nPart,BHD 0.125\n", {}, 1, "0.125", "BHD"},
        {"a dinar price that reads two ways", "name,unitPrice\nPart,BHD 7.250\n",
         {"Line 2 (\u201CPart\u201D): unit price \u201CBHD 7.250\u201D may be 7.25 or 7250 (the file's other numbers "
          "do not show which); 7.25 will be used"},
         1, "7.250", "BHD"},
        {"a currency in small letters", "name,unitPrice,currency\nPart,4.99,eur\n", {}, 1, "4.99", "EUR"},
        {"a date that reads two ways", "name,purchaseDate\nPart,03/04/2024\n",
         {"Line 2 (\u201CPart\u201D): purchase date \u201C03/04/2024\u201D may be 3 Apr 2024 or 4 Mar 2024 (the file's "
          "other dates do not show which); 3 Apr 2024 will be used"},
         1, "0", "GBP", QDate(2024, 4, 3)},
        {"a date month first", "name,purchaseDate\nPart,03/04/2024\nWax,12/31/2023\n", {}, 1, "0", "GBP",
         QDate(2024, 3, 4)},
        {"a date with a two-digit year", "name,purchaseDate\nPart,03/04/22\n",
         {"Line 2 (\u201CPart\u201D): purchase date \u201C03/04/22\u201D is in none of yyyy-MM-dd, dd/MM/yyyy and "
          "MM/dd/yyyy; the time of the import will be used"},
         1, "0", "GBP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file("items.csv", c.csv);
        const QString store = ctx().container()->path();
        const InventoryImporter::Stored asked =
            InventoryImporter::store(path, vehicle->id(), store, nullptr, ImportFallbacks::ask);
        // An empty list of expected notes means there is nothing to ask, so the file must have
        // been stored by this very call.
        EXPECT_EQ(asked.stored, c.named.isEmpty());
        EXPECT_EQ(asked.result.notesAhead.toStringList(), c.named) << asked.result.notesAhead.toStringList().join("\n").toStdString();
        // Cases without notes get their item here. For the others nothing was stored, and the two
        // further imports below follow.
        ctx().takeIn(asked.changes);
        if (!c.named.isEmpty()) {
            // Goes through both answers for a named row: first leaving it out, which must not
            // produce Part, then importing it with the fallback the note announced.
            const InventoryImporter::Stored others =
                InventoryImporter::store(path, vehicle->id(), store, nullptr, ImportFallbacks::leaveOut);
            ctx().takeIn(others.changes);
            EXPECT_EQ(itemNamed("Part"), nullptr);
            importFile(path);
        }
        InventoryItem *part = itemNamed("Part");
        ASSERT_TRUE(part);
        EXPECT_EQ(part->quantity(), c.quantity);
        EXPECT_EQ(part->unitPrice(), dec(c.price));
        EXPECT_EQ(part->currency(), c.currency);
        // Most cases leave the day at its default, an invalid QDate, and then the purchase date is
        // not looked at.
        if (c.day.isValid()) {
            EXPECT_EQ(part->purchaseDate(), Clock::startOfDay(c.day));
        }
        for (InventoryItem *item : vehicle->inventoryItems())
            ctx().deleteCascading(item);
        // Clears the store for the next case, which looks for an item of the same name, "Part".
        ctx().save();
    }
}

// Rows that look like totals, however spreadsheets word them and wherever
// the word stands, are named before anything is stored and never stored; a
// row with other record text is an item, whatever its words.
TEST_F(ImportTest, ATotalWordedAsSpreadsheetsWordItIsNamed)
{
    // The word appears in many places: alone, with punctuation, with a currency, between other
    // words, as a brand, at the start of a product name, inside the longer word "Totalcare", and
    // in the notes of a row without a name.
    const QString path = file("items.csv", "name,brand,quantity,unitPrice,notes\n"
                                           "Oil,,5,6.20,\n"
                                           "Grand total,,5,31.00,\n"
                                           "TOTAL:,,5,31.00,\n"
                                           "sub-total (GBP),,5,31.00,\n"
                                           "Quartz 9000,Total,1,30.00,\n"
                                           "Total Quartz 5W-30,,1,30.00,\n"
                                           "Totalcare wax,,1,9.00,\n"
                                           "Year total 2024,,7,67.00,\n"
                                           ",,7,67.00,Total\n");
    const InventoryImporter::Stored asked =
        InventoryImporter::store(path, vehicle->id(), ctx().container()->path(), nullptr, ImportFallbacks::ask);
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(asked.result.notesAhead.toStringList(),
              (QStringList{"Line 3 (\u201CGrand total\u201D): looks like a total of the rows above; it will be left out",
                           "Line 4 (\u201CTOTAL:\u201D): looks like a total of the rows above; it will be left out",
                           "Line 5 (\u201Csub-total (GBP)\u201D): looks like a total of the rows above; it will be "
                           "left out",
                           "Line 9 (\u201CYear total 2024\u201D): looks like a total of the rows above; it will be "
                           "left out",
                           "Line 10: notes \u201CTotal\u201D looks like a total of the rows above; no name; it will be "
                           "left out"}))
        << asked.result.notesAhead.toStringList().join("\n").toStdString();
    // The named rows are left out under either answer, so only one answer is left to offer.
    EXPECT_EQ(asked.result.answers(), ImportAnswers::others);
    const InventoryImporter::Stored all =
        InventoryImporter::store(path, vehicle->id(), ctx().container()->path(), nullptr, ImportFallbacks::store);
    ctx().takeIn(all.changes);
    // Nine rows less the five totals leaves four items, even with the fallbacks allowed.
    EXPECT_EQ(all.result.imported, 4);
    for (const char *name : {"Oil", "Quartz 9000", "Total Quartz 5W-30", "Totalcare wax"})
        EXPECT_TRUE(itemNamed(name)) << name;
}

// A total in another wording or language, and a row whose price is the sum
// of the prices or of the values of the rows above, is named and never
// stored, whatever the answer.
TEST_F(ImportTest, TotalsInOtherWordsAndSumsOfTheRowsAboveAreNeverStored)
{
    // These rows set the sums the cases rely on. The prices add up to 6.20 + 1281.50 = 1287.70,
    // and the values, quantity times price, to 5 x 6.20 + 2 x 1281.50 = 2594.00.
    const QByteArray rows = "name,brand,partNumber,category,quantity,unit,unitPrice,currency\n"
                            "Oil,Castrol,,fluids,5,liter,6.20,GBP\n"
                            "Filter,Bosch,F-1,parts,2,piece,\"1,281.50\",GBP\n";
    // The first two rows match neither sum and are recognised by their words. The last two have no
    // words at all and are recognised by their price, one by each kind of sum.
    const struct {
        const char *row;
        // Holds the note without its ending, which is the same for all cases and added in the
        // check.
        QString named;
    } cases[] = {
        {"Sum total,,,,,,1297.00,GBP", "Line 4 (\u201CSum total\u201D): looks like a total of the rows above"},
        {"Total g\u00E9n\u00E9ral,,,,,,\"1 266,48\",EUR",
         "Line 4 (\u201CTotal g\u00E9n\u00E9ral\u201D): unit price \u201C1 266,48\u201D writes decimals with a comma, "
         "the file's other numbers mostly with a point; looks like a total of the rows above"},
        {",,,,,,1287.70,GBP", "Line 4: unit price \u201C1287.70\u201D is the sum of the rows above; no name"},
        {",,,,,,\"2,594.00\",", "Line 4: unit price \u201C2,594.00\u201D is the sum of the rows above; no name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        const QString path = file("items.csv", rows + c.row + '\n');
        const InventoryImporter::Stored asked =
            InventoryImporter::store(path, vehicle->id(), ctx().container()->path(), nullptr, ImportFallbacks::ask);
        EXPECT_EQ(asked.result.notesAhead.toStringList(), QStringList{c.named + "; it will be left out"});
        // Imports again with the fallbacks allowed: only Oil and Filter may come in, not the
        // total.
        EXPECT_EQ(importFile(path).imported, 2);
        for (InventoryItem *item : vehicle->inventoryItems())
            ctx().deleteCascading(item);
        ctx().save();
    }
}

TEST_F(ImportTest, AColumnNotReadIsAskedAboutBeforeAnythingIsStored)
{
    // "Qty" is not among the spellings the importer knows, so the column would be dropped and the
    // quantity of 2 lost.
    const QString path = file("items.csv", "Name,Qty,Price\nOil,2,5.00\n");
    const InventoryImporter::Stored asked =
        InventoryImporter::store(path, vehicle->id(), ctx().container()->path(), nullptr, ImportFallbacks::ask);
    // No row has a problem here; an unread column alone is enough to hold the file back.
    EXPECT_FALSE(asked.stored);
    EXPECT_EQ(rowCount("InventoryItem"), 0);
    EXPECT_EQ(InventoryImporter::question(asked.result),
              "1 column of this file will not be read. The columns read are: name, brand, partNumber (or part), "
              "category, quantity, unit, unitPrice (or price), currency, purchaseDate (or date, order_date, Datum), "
              "supplier, notes, packSize.");
    EXPECT_EQ(asked.result.notesAhead.toStringList(), QStringList{"Column \u201CQty\u201D will not be read"});
    const auto r = importFile(path);
    // With nothing skipped, the message leaves that part out, and a single item is written in the
    // singular.
    EXPECT_EQ(InventoryImporter::resultMessage(r), "Imported 1 item\nColumn \u201CQty\u201D was not read");
    EXPECT_EQ(rowCount("InventoryItem"), 1);
}

TEST_F(ImportTest, FilesThatFailAddNothing)
{
    // Each file must be refused as a whole. JSON is stricter than CSV here: a missing category or
    // a quantity written as text ends the import, where a CSV cell would take a fallback or be
    // read as a number. The semicolon file shares its kind with the missing header but has a
    // message that names the cause.
    const struct {
        const char *name;
        QByteArray content;
        InventoryImportError::Kind kind;
        // Only the start is compared, because some messages go on with detail that is not spelt
        // out here, such as what is wrong with the cut-off JSON document.
        const char *message; // the start of it
    } cases[] = {
        {"a.txt", "name\nOil\n", InventoryImportError::Kind::unsupportedFormat,
         "Unsupported file format. Use .json or .csv"},
        {"a.csv", "\n\n", InventoryImportError::Kind::emptyFile, "File is empty"},
        {"a.csv", "brand,quantity\nCastrol,2\n", InventoryImportError::Kind::missingHeader,
         "CSV file has no header row (expected: name, brand, partNumber, category, quantity, unit, unitPrice, "
         "currency, purchaseDate, supplier, notes)"},
        {"a.csv", "name;brand;quantity\nOil;Castrol;2\n", InventoryImportError::Kind::missingHeader,
         "CSV file is separated by semicolons"},
        {"a.csv", "name\n\xC3\x28\n", InventoryImportError::Kind::invalidEncoding, "File is not valid UTF-8"},
        {"a.csv", "name\nOil\n\"Filter\n", InventoryImportError::Kind::unclosedQuote, "CSV file has an unclosed quote"},
        {"a.json", R"({"items": [{"name": "Oil", "purchaseDate": "2024-01-01"}]})",
         InventoryImportError::Kind::invalidJSON, "Invalid JSON file: item 1 has no \"category\""},
        {"a.json", R"({"items": [{"name": "Oil", "category": "fluids", "purchaseDate": "2024-01-01", "quantity": "2"}]})",
         InventoryImportError::Kind::invalidJSON, "Invalid JSON file: \"quantity\" of item 1 is not a number"},
        {"a.json", R"({"things": []})", InventoryImportError::Kind::invalidJSON,
         "Invalid JSON file: the document has no \"items\" list"},
        {"a.json", R"({"items": [)", InventoryImportError::Kind::invalidJSON, "Invalid JSON file: "},
        {"a.json", "  ", InventoryImportError::Kind::emptyFile, "File is empty"},
    };
    for (const auto &c : cases) {
        try {
            import(c.name, c.content);
            // Reached only if the import did not throw; without it a file that is wrongly accepted
            // would pass unseen.
            ADD_FAILURE() << c.message;
        } catch (const InventoryImportError &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.message;
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        }
    }
    // One check after the loop is enough: an item added by any of the cases would still be there.
    EXPECT_TRUE(vehicle->inventoryItems().empty());
    EXPECT_EQ(InventoryImporter::failureMessage("File is empty"), "Import failed: File is empty");
}

TEST_F(ImportTest, FailedSaveAddsNothingAndARetryAddsOnce)
{
    // The file starts with the UTF-8 byte order mark. It must be dropped before the header is
    // read, or the first column would not be recognised as "name".
    const QString path = file("items.csv", "\xEF\xBB\xBFname,category\nOil,fluids\nPads,parts\n");
    {
        // The failure has to apply to each connection, because the importer writes through its own
        // and not through ctx(). It ends with this block, so the retry below can write.
        WriteFailure refuse(WriteFailure::EveryConnection{}, *container, "InventoryItem");
        try {
            importFile(path);
            ADD_FAILURE();
        } catch (const InventoryImportError &e) {
            EXPECT_EQ(e.kind(), InventoryImportError::Kind::saveFailed);
        }
        EXPECT_TRUE(vehicle->inventoryItems().empty());
        // The failed import must leave nothing pending in the context, or the next save would
        // write half of it.
        EXPECT_FALSE(ctx().hasChanges());
    }
    // Two and not four: nothing of the first attempt survived to be added along with the retry.
    EXPECT_EQ(importFile(path).imported, 2);
    EXPECT_EQ(rowCount("InventoryItem"), 2);
}

// A cancel while the import stores ends it at once; what it wrote is read by
// no one meanwhile and taken out afterwards, while a save in the window and
// another import go in whole, and deleting the vehicle is not refused.
TEST_F(ImportTest, ACancelWhileStoringLeavesTheStoreAsBeforeForWhatComesNext)
{
    // An item from before the import, which must be all that readers see while the cancelled rows
    // are still in the store.
    Build::item(*vehicle, "Brake fluid");
    ctx().save();
    QByteArray json = "{\"items\": [";
    // The file is this large so that storing it takes long enough for the cancel to arrive in the
    // middle.
    for (int i = 0; i < 150000; ++i)
        json += (i ? "," : "") + QByteArray(R"({"name": "Part )") + QByteArray::number(i) + R"(", "category": "parts", "purchaseDate": "2024-01-01"})";
    const QString large = file("many.json", json + "]}");
    const QString small = file("two.json", R"({"items": [{"name": "Oil", "category": "fluids", "purchaseDate": "2024-01-01"},
                                                          {"name": "Pads", "category": "parts", "purchaseDate": "2024-01-01"}]})");
    const QString storePath = ctx().container()->path();

    JobControl control;
    // A plain bool is enough: the worker writes it and this thread reads it only after join, which
    // orders the two.
    bool cancelled = false;
    std::thread worker([&] {
        // Exceptions have to be caught inside the thread, since one that leaves it ends the whole
        // program.
        try {
            InventoryImporter::store(large, vehicle->id(), storePath, &control, ImportFallbacks::store);
        } catch (const JobCancelled &) {
            cancelled = true;
        } catch (const InventoryImportError &e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    });
    // Brake fluid is already one row, so a count above 1 means the import has begun to write. The
    // wait gives up after 60 seconds.
    const bool writing = QTest::qWaitFor([&] { return rowCount("InventoryItem") > 1; }, 60000);
    // Cancel and join run even if the wait timed out. The assertions come after them because they
    // return from the test, and destroying a thread that was not joined terminates the program.
    control.cancel();
    worker.join();
    ASSERT_TRUE(writing);
    ASSERT_TRUE(cancelled) << "the import ended before the cancel";

    // Sorted, because the order in which items come back is not what is tested here.
    const auto names = [](const std::vector<InventoryItem *> &items) {
        QStringList out;
        for (const InventoryItem *i : items)
            out << i->name();
        out.sort();
        return out;
    };
    {
        StoreReadConnection reader(storePath); // as a backup reads the store
        // rowCount has already seen rows of the import in the table, yet a reader must get only
        // the item from before.
        EXPECT_EQ(names(reader.context().fetch<InventoryItem>()), QStringList{"Brake fluid"});
    }
    Build::item(*vehicle, "Coolant");
    ctx().save();
    // A second import into the same vehicle has to go through although the first one was cut off
    // partway.
    EXPECT_EQ(importFile(small).imported, 2);

    // The cancelled import must not leave the vehicle marked as being imported into.
    EXPECT_FALSE(ctx().isImportedInto(vehicle));
    const QStringList expected{"Brake fluid", "Coolant", "Oil", "Pads"};
    EXPECT_EQ(names(vehicle->inventoryItems()), expected);
    // This counts the rows of the table itself, so it would also find leftovers that a fetch does
    // not return: Brake fluid, Coolant, Oil and Pads, and nothing else.
    EXPECT_EQ(rowCount("InventoryItem"), 4) << "the rows of the cancelled import are taken out";
    // Opens the store afresh, to show that the result is what was written and not just what this
    // context remembered.
    reopen();
    EXPECT_EQ(names(ctx().fetch<InventoryItem>()), expected);
    EXPECT_EQ(ctx().fetchCount<InventoryItem>(), 4);
    // The vehicle is fetched anew after the reopening. Deleting it takes its four items along, and
    // an import that had not been fully cleared away could make the save fail.
    ctx().deleteCascading(ctx().fetch<Vehicle>().front());
    EXPECT_NO_THROW(ctx().save());
    EXPECT_EQ(rowCount("InventoryItem"), 0);
}

// Works on the result alone and needs no store, so it does not use the fixture.
TEST(ImportResult, KeepsTheFirstNotesAndCountsTheRest)
{
    InventoryImporter::Result r;
    r.imported = 1;
    // Five notes more than the limit: they are counted in moreNotes but their text is not kept,
    // which bounds the result for a file with very many bad rows.
    for (int i = 0; i < InventoryImporter::maxNotes + 5; ++i)
        r.note(QStringLiteral("note %1").arg(i));
    EXPECT_EQ(r.notes.size(), InventoryImporter::maxNotes);
    EXPECT_EQ(r.moreNotes, 5);
    EXPECT_TRUE(InventoryImporter::resultMessage(r).endsWith("\n\u2026 and 5 more"));
    // An empty result gives just the count, with no part for skipped rows and no line break at the
    // end.
    EXPECT_EQ(InventoryImporter::resultMessage(InventoryImporter::Result{}), "Imported 0 items");
}

} // namespace
