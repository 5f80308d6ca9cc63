// The maintenance log: its filters, search and stable sorts, the figures
// above the list, the texts of one row, and the delete that gives parts back.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Services/Common/AmountFormatter.h"
#include "Services/Maintenance/MaintenanceLogIndex.h"
#include "support/StoreFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace dulvo;
using namespace dulvo::MaintenanceLog;

namespace {

// Drives the maintenance log against a real store in a temporary folder, with the clock, locale
// and time zone pinned so that dates and amounts come out as fixed text. The tests add records to
// one vehicle through the fixture's helpers, then compare what the log builds with tables of
// expected positions, sums and texts. Later tests change, delete or fail to save records and check
// that log, stock and store still agree, the last one by holding an index kept step by step
// against a fresh build. Record dates are offsets in days from the moment below.
const QDateTime kBase(QDate(2024, 3, 14), QTime(10, 30), QTimeZone("Europe/London"));

class MaintenanceLogTest : public ::testing::Test {
protected:
    // Runs before each test, so no records carry over from one test to the next. The clock is set
    // before any record is created.
    void SetUp() override
    {
        Clock::setNow(kBase);
        // Expected texts depend on both settings: the locale gives "123,456" and "14 Mar 2024",
        // the zone gives the "10:30" of a booking.
        Clock::setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        Clock::setTimeZone(QTimeZone("Europe/London"));
        // Without a usable folder the store could not be opened, so a fatal check stops the set-up
        // here.
        ASSERT_TRUE(dir.isValid());
        // A file, not an in-memory store, so that a test can close it and read back what was
        // really written.
        container = ModelContainer::open(dir.filePath("dulvo.sqlite"));
        vehicle = ctx().create<Vehicle>("Acme", "Road Star", "", 2019, "", 1598, "", "", Transmission::manual, "",
                                        FuelType::petrol, 1000, MileageUnit::miles, kBase.addYears(-3), 0,
                                        Decimal(0), "GBP");
    }
    // The clock settings are static and would otherwise leak into later tests of the same process.
    void TearDown() override { Clock::reset(); }

    ModelContext &ctx() { return container->mainContext(); }

    // Creates a record dated dayOffset days from kBase (negative is earlier) and appends it to the
    // vehicle, so the order of calls is the collection order that breaks ties in the sorts.
    // Nothing is saved here; tests that need a stored state call save themselves.
    MaintenanceEvent *add(int dayOffset, qint64 mileage, const char *cost, MaintenanceCategory category,
                          PerformedBy by, const QString &description = {}, const QStringList &jobs = {},
                          const QString &currency = "GBP")
    {
        // The parse result is dereferenced unchecked, so cost must be a valid decimal text.
        auto *e = ctx().create<MaintenanceEvent>(kBase.addDays(dayOffset), mileage, category, description,
                                                 *Decimal::parse(cost), currency, by);
        e->setJobs(jobs);
        vehicle->appendMaintenanceEvent(e);
        return e;
    }
    // Quantity is the stock on hand at this point. Recording a usage through use() does not lower
    // it.
    InventoryItem *addItem(const QString &name, double quantity)
    {
        auto *i = ctx().create<InventoryItem>(name, "", "", InventoryCategory::parts, quantity,
                                              InventoryUnit::piece, Decimal(5), "GBP", kBase, "", "", 0, 0);
        vehicle->appendInventoryItem(i);
        return i;
    }
    // Ties a quantity of an item to a record. A null item leaves the link unset, which stands for
    // a usage whose item has since been deleted.
    InventoryUsage *use(MaintenanceEvent *e, InventoryItem *item, double quantity)
    {
        auto *u = ctx().create<InventoryUsage>(kBase, quantity, e->mileage(), "");
        u->setMaintenanceEvent(e);
        if (item)
            u->setItem(item);
        return u;
    }
    std::vector<MaintenanceEvent *> view(const MaintenanceLogFilter &f) { return build(*vehicle, f).events; }
    // Runs SQL on the store's own connection, past the context, which is needed because SQLite
    // shows temporary triggers only to the connection that made them. A failed ASSERT in this
    // helper returns from the helper alone; the calling test goes on, marked as failed.
    void rawExec(const char *sql)
    {
        ASSERT_EQ(sqlite3_exec(container->nativeHandle(), sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(container->nativeHandle());
    }

    // Declared before the container on purpose of order: members are destroyed in reverse, so the
    // store is closed before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    Vehicle *vehicle = nullptr;
};

// Turns record pointers into their positions in all, so that a mismatch prints as short numbers. A
// record not found in all gives all.size(), which no expected list contains.
std::vector<int> indexes(const std::vector<MaintenanceEvent *> &events, const std::vector<MaintenanceEvent *> &all)
{
    std::vector<int> out;
    for (MaintenanceEvent *e : events)
        out.push_back(int(std::find(all.begin(), all.end(), e) - all.begin()));
    return out;
}

// Filters and search over one set of records, by table.
TEST_F(MaintenanceLogTest, FiltersAndSearchPickTheRightRecords)
{
    // A braced list is evaluated left to right, so position here equals collection order. Record 0
    // is filed under engine but has a brake job, which is how it also turns up under brakes.
    const std::vector<MaintenanceEvent *> all{
        add(0, 100, "10", MaintenanceCategory::engine, PerformedBy::diy, "Engine work", {"Oil change", "Brake pad wear sensor"}),
        add(1, 200, "20", MaintenanceCategory::brakes, PerformedBy::garage, "Pads", {}),
        add(2, 300, "30", MaintenanceCategory::other, PerformedBy::garage, "Washer fluid top-up", {}),
        add(3, 400, "40", MaintenanceCategory::tires, PerformedBy::diy, "", {"Tire rotation"}),
    };
    // These texts are set apart from the description, so that a match on them proves that the
    // workshop name and the notes are searched too.
    all[1]->setWorkshopName("Mill Lane Motors");
    all[2]->setNotes("Used Oil-free cleaner");
    all[3]->setNotes("tyres €120");

    struct Case {
        const char *name;
        std::optional<MaintenanceCategory> category;
        PerformerFilter performer;
        QString search;
        std::vector<int> expected; // in collection order (Oldest first)
    };
    // Filters are combined with "and", and the search term is trimmed and lower-cased first: "
    // OIL \t" becomes "oil", found in the job of record 0 and the notes of record 2. The "40" case
    // would hit record 3 by its cost of 40 or its mileage of 400, so its empty result rules out
    // both. "tires" is only a category name here, as the texts say "Tire" and "tyres".
    const Case cases[] = {
        {"no filter", std::nullopt, PerformerFilter::all, "", {0, 1, 2, 3}},
        {"own category", MaintenanceCategory::engine, PerformerFilter::all, "", {0}},
        {"listed under a job's category", MaintenanceCategory::brakes, PerformerFilter::all, "", {0, 1}},
        {"parts play no part", MaintenanceCategory::fluids, PerformerFilter::all, "", {}},
        {"diy", std::nullopt, PerformerFilter::diy, "", {0, 3}},
        {"garage", std::nullopt, PerformerFilter::garage, "", {1, 2}},
        {"filters combine", MaintenanceCategory::brakes, PerformerFilter::garage, "", {1}},
        {"spaces only match all", std::nullopt, PerformerFilter::all, " \t ", {0, 1, 2, 3}},
        {"trimmed, lower-cased, notes", std::nullopt, PerformerFilter::all, "  OIL \t", {0, 2}},
        {"workshop name", std::nullopt, PerformerFilter::all, "mill lane", {1}},
        {"job name", std::nullopt, PerformerFilter::all, "rotation", {3}},
        {"non-ASCII text", std::nullopt, PerformerFilter::all, "€1", {3}},
        {"category name not searched", std::nullopt, PerformerFilter::all, "tires", {}},
        {"cost not searched", std::nullopt, PerformerFilter::all, "40", {}},
        {"line break is not trimmed", std::nullopt, PerformerFilter::all, "oil\n", {}},
        {"search inside a filter", MaintenanceCategory::brakes, PerformerFilter::all, "pads", {1}},
    };
    for (const Case &c : cases) {
        MaintenanceLogFilter f;
        f.category = c.category;
        f.performer = c.performer;
        f.search = c.search;
        // The dates rise by one day per record, so oldest first lists them as 0, 1, 2, 3 and the
        // expected lists can be written in index order.
        f.sort = MaintenanceSort::dateAsc;
        EXPECT_EQ(indexes(view(f), all), c.expected) << c.name;
    }
}

// Every order is stable: ties keep the collection order, ascending and
// descending alike.
TEST_F(MaintenanceLogTest, SortsAreStableOnOneField)
{
    // Same date for 0/1, same cost for 1/2, same mileage for 2/3.
    const std::vector<MaintenanceEvent *> all{
        add(5, 300, "50", MaintenanceCategory::engine, PerformedBy::diy),
        add(5, 100, "20", MaintenanceCategory::engine, PerformedBy::diy),
        add(1, 200, "20.00", MaintenanceCategory::engine, PerformedBy::diy, {}, {}, "EUR"),
        add(9, 200, "100", MaintenanceCategory::engine, PerformedBy::diy),
    };
    struct Case {
        MaintenanceSort sort;
        std::vector<int> expected;
    };
    // Costs are 50, 20, 20.00 and 100. Descending gives 3, 0, 1, 2, where merely reversing the
    // ascending result would give 3, 0, 2, 1 and swap the tied pair. Amounts are compared as plain
    // numbers: 20 GBP ties with 20.00 EUR.
    const Case cases[] = {
        {MaintenanceSort::dateDesc, {3, 0, 1, 2}},
        {MaintenanceSort::dateAsc, {2, 0, 1, 3}},
        {MaintenanceSort::costDesc, {3, 0, 1, 2}},
        {MaintenanceSort::costAsc, {1, 2, 0, 3}},
        {MaintenanceSort::mileageDesc, {0, 2, 3, 1}},
        {MaintenanceSort::mileageAsc, {1, 2, 3, 0}},
    };
    for (const Case &c : cases) {
        MaintenanceLogFilter f;
        f.sort = c.sort;
        EXPECT_EQ(indexes(view(f), all), c.expected) << rawValue(c.sort).toStdString();
        // The comparator agrees with the order it produced.
        const auto events = view(f);
        // Asks whether the later neighbour comes strictly before the earlier one. That must be
        // false for ties as well, so the comparator is a strict order and leaves ties to the
        // stable sort.
        for (std::size_t i = 1; i < events.size(); ++i)
            EXPECT_FALSE(precedes(c.sort, *events[i], *events[i - 1]));
    }
}

// The currency and date above the list come from the first record of the view, so they change with
// the sort order, while the sum covers the records that pass the filter.
TEST_F(MaintenanceLogTest, FiguresFollowTheCurrentView)
{
    auto *oldest = add(-10, 100, "12.50", MaintenanceCategory::engine, PerformedBy::diy, {}, {}, "EUR");
    add(0, 200, "100", MaintenanceCategory::brakes, PerformedBy::garage);
    auto *booked = add(10, 300, "80", MaintenanceCategory::brakes, PerformedBy::garage);
    // The status is held as raw text; this value makes the record a booking, whose 80 is then left
    // out of the sum.
    booked->setStatusRawValue(QStringLiteral("appointment"));

    MaintenanceLogFilter f;
    auto s = build(*vehicle, f);
    ASSERT_EQ(s.events.size(), 3u);
    // An appointment counts as an event but adds nothing; each currency is summed on its own.
    EXPECT_EQ(asCurrency(s.totalCost, s.currency), QString::fromUtf8("£100.00 + €12.50"));
    // Newest first: the appointment leads, so its currency and date are shown.
    EXPECT_EQ(s.currency, "GBP");
    EXPECT_EQ(s.lastEventDate, booked->date());

    // The same three records, now led by the EUR one, so the leading currency changes from GBP to
    // EUR.
    f.sort = MaintenanceSort::dateAsc;
    s = build(*vehicle, f);
    EXPECT_EQ(s.currency, "EUR");
    EXPECT_EQ(s.lastEventDate, oldest->date());

    // With no match there is no first record: the date is unset, the sum is zero and the currency
    // is GBP again, although the previous view was led by EUR.
    f.search = "nothing like this";
    s = build(*vehicle, f);
    EXPECT_TRUE(s.events.empty());
    EXPECT_TRUE(s.totalCost.isZero());
    EXPECT_EQ(s.currency, "GBP");
    EXPECT_FALSE(s.lastEventDate.has_value());
}

// A workshop name is shown as stored, even when it is only spaces, unless the job was completed as
// DIY. Without a name the text is "Booked" for an appointment, whoever performs it, and otherwise
// "DIY" or "Garage".
TEST_F(MaintenanceLogTest, PerformerText)
{
    struct Case {
        const char *status; // nullptr: none stored
        PerformedBy by;
        QString workshop;
        QString expected;
    };
    const Case cases[] = {
        {"completed", PerformedBy::diy, "Mill Lane Motors", "DIY"},
        {"completed", PerformedBy::garage, "", "Garage"},
        {"completed", PerformedBy::garage, "Mill Lane Motors", "Mill Lane Motors"},
        {"completed", PerformedBy::garage, "   ", "   "},
        {nullptr, PerformedBy::garage, "", "Garage"},
        {"appointment", PerformedBy::diy, "", "Booked"},
        {"appointment", PerformedBy::diy, "Mill Lane Motors", "Mill Lane Motors"},
    };
    for (const Case &c : cases) {
        auto *e = add(0, 1, "0", MaintenanceCategory::other, c.by);
        e->setWorkshopName(c.workshop);
        // A null status in the table is stored as no value at all, not as empty text, and such a
        // record reads like a completed one.
        e->setStatusRawValue(c.status ? std::optional<QString>(QString::fromLatin1(c.status)) : std::nullopt);
        EXPECT_EQ(performerText(*e), c.expected) << (c.status ? c.status : "none") << " " << c.workshop.toStdString();
    }
}

// The summary takes the first source that yields text: stored jobs followed by the description,
// then the description alone, then the names of the used items, and last the record's category.
TEST_F(MaintenanceLogTest, JobSummary)
{
    auto *filter = addItem("Oil filter", 3);
    auto *unnamed = addItem("", 3);
    struct Case {
        const char *name;
        QString description;
        QStringList jobs;
        std::vector<InventoryItem *> parts; // nullptr: a usage whose item is gone
        QString expected;
    };
    // With stored jobs the description is kept whole, comma included. Without them it is first
    // searched for known jobs, ignoring case but keeping the spelling found, and split into
    // trimmed phrases only when there are none. A description of blanks counts as no text. Among
    // the used items, those missing or unnamed are skipped, but repeats stay: two usages of the
    // filter give its name twice.
    const Case cases[] = {
        {"stored jobs then the trimmed description", "  Fresh oil, checked levels \n",
         {"Oil change", "Oil filter replacement"}, {},
         "Oil change \u00B7 Oil filter replacement \u00B7 Fresh oil, checked levels"},
        {"free phrases split at ';' and line feeds", " Washed it ;  waxed it\n polished it ", {}, {},
         "Washed it \u00B7 waxed it \u00B7 polished it"},
        {"jobs found in the description drop the rest", "OIL CHANGE\nand a chat", {}, {}, "OIL CHANGE"},
        {"no text: the used items", "  \n", {}, {filter, nullptr, unnamed, filter}, "Oil filter \u00B7 Oil filter"},
        {"nothing at all: the category", "", {}, {nullptr, unnamed}, "Brakes"},
    };
    for (const Case &c : cases) {
        auto *e = add(0, 1, "0", MaintenanceCategory::brakes, PerformedBy::diy, c.description, c.jobs);
        // A null entry still creates a usage, so a record can have usages and yet no item name to
        // show.
        for (InventoryItem *item : c.parts)
            use(e, item, 1);
        EXPECT_EQ(jobSummary(*e), c.expected) << c.name;
    }
}

// Categories come from the jobs, in job order. The record's own category, suspension here, is used
// only when no job is known to the catalog, as in the first case; it is not added to the others.
TEST_F(MaintenanceLogTest, CategoriesShownForARow)
{
    using C = MaintenanceCategory;
    struct Case {
        QStringList jobs;
        std::vector<C> expected;
        int hidden;
    };
    // The full list is returned even when a row cannot show it all. Two fit, so three categories
    // leave 3 - 2 = 1 hidden and four leave 2.
    const Case cases[] = {
        {{"Not a catalog job"}, {C::suspension}, 0},
        {{"Oil change", "Brake pad wear sensor"}, {C::engine, C::brakes}, 0},
        {{"Oil change", "Brake pad wear sensor", "Tire rotation"}, {C::engine, C::brakes, C::tires}, 1},
        {{"Oil change", "Brake pad wear sensor", "Tire rotation", "Coolant flush"},
         {C::engine, C::brakes, C::tires, C::cooling}, 2},
    };
    for (const Case &c : cases) {
        auto *e = add(0, 1, "0", C::suspension, PerformedBy::diy, {}, c.jobs);
        EXPECT_EQ(displayCategories(*e), c.expected) << c.jobs.join(',').toStdString();
        EXPECT_EQ(hiddenCategoryCount(displayCategories(*e).size()), c.hidden);
    }
}

// The unit passed in only labels the mileage: the same 123456 reads "123,456 km" or "123,456 mi",
// with no conversion.
TEST_F(MaintenanceLogTest, RowShowsTheVehiclesUnitAndTheAmountOrPlanned)
{
    // A cost of zero on a completed record is still an amount and shows as "£0.00". "Planned"
    // depends on the booking status, not on the cost.
    auto *done = add(0, 123456, "0", MaintenanceCategory::engine, PerformedBy::diy);
    auto row = rowContent(*done, MileageUnit::kilometers);
    EXPECT_EQ(row.mileageText, "123,456 km"); // grouped as the header and the dashboard group it
    EXPECT_EQ(row.dateText, "14 Mar 2024");
    EXPECT_EQ(row.amountText, QString::fromUtf8("£0.00"));
    EXPECT_FALSE(row.booked);
    EXPECT_FALSE(row.hasReceipt);
    EXPECT_EQ(rowContent(*done, MileageUnit::miles).mileageText, "123,456 mi");

    // A booking hides its cost of 80 behind "Planned" and adds the time of day to the date.
    auto *booked = add(1, 5, "80", MaintenanceCategory::engine, PerformedBy::garage);
    booked->setStatusRawValue(QStringLiteral("appointment"));
    booked->setReceiptData(QByteArray());
    row = rowContent(*booked, MileageUnit::miles);
    EXPECT_TRUE(row.booked);
    EXPECT_EQ(row.amountText, "Planned");
    EXPECT_EQ(row.dateText, "15 Mar 2024, 10:30");
    EXPECT_TRUE(row.hasReceipt); // even empty data counts

    EXPECT_EQ(deleteConfirmationText(*done), "Permanently delete Engine record from 14 Mar 2024?");
}

// Starts from a saved record that used 2 of an item with 3 left in stock, plus a usage of 7 with
// no item. Giving parts back must therefore lead to 3 + 2 = 5, and the 7 must go nowhere.
class MaintenanceDeleteTest : public MaintenanceLogTest {
protected:
    void SetUp() override
    {
        // Has to come first: it opens the store and creates the vehicle that the lines below use.
        MaintenanceLogTest::SetUp();
        item = addItem("Brake pads", 3);
        event = add(0, 100, "90", MaintenanceCategory::brakes, PerformedBy::diy);
        use(event, item, 2);
        use(event, nullptr, 7); // its item was deleted
        // Saved so that the tests delete stored rows, and so that pending changes found later stem
        // from the delete alone.
        ctx().save();
        // The item still carries kBase as its update time. A day later, a stamp made by the delete
        // can be told from the old one.
        Clock::setNow(kBase.addDays(1));
    }
    InventoryItem *item = nullptr;
    MaintenanceEvent *event = nullptr;
};

// The delete removes the usages with the record, raises the stock, stamps the item with the
// current time and saves by itself, which is why no changes are pending afterwards.
TEST_F(MaintenanceDeleteTest, CompletedRecordGivesItsPartsBack)
{
    deleteEvent(ctx(), event);
    EXPECT_TRUE(vehicle->maintenanceEvents().empty());
    EXPECT_EQ(ctx().fetchCount<InventoryUsage>(), 0);
    EXPECT_EQ(item->quantity(), 5);
    EXPECT_EQ(item->updatedDate(), kBase.addDays(1));
    EXPECT_FALSE(ctx().hasChanges());
    // Deleting it again settles nothing twice.
    deleteEvent(ctx(), event);
    EXPECT_EQ(item->quantity(), 5);
}

// Parts of a booking have not been taken from stock, so deleting it must leave both the quantity
// and the update time as they were, even though the clock has moved on.
TEST_F(MaintenanceDeleteTest, AppointmentGivesNothingBack)
{
    event->setStatusRawValue(QStringLiteral("appointment"));
    ctx().save();
    deleteEvent(ctx(), event);
    EXPECT_TRUE(vehicle->maintenanceEvents().empty());
    EXPECT_EQ(item->quantity(), 3);
    EXPECT_EQ(item->updatedDate(), kBase);
}

// Delete and stock change stand or fall together. When the store refuses the row's deletion, the
// error reaches the caller and everything in memory returns to the saved state.
TEST_F(MaintenanceDeleteTest, FailedSaveLeavesRecordAndStock)
{
    test::WriteFailure refuse(*container, "MaintenanceEvent", "DELETE");
    EXPECT_THROW(deleteEvent(ctx(), event), StoreError);
    ASSERT_EQ(vehicle->maintenanceEvents().size(), 1u);
    // The same object is back in the list, not a copy, so pointers held from before the failed
    // delete can still be used.
    EXPECT_EQ(vehicle->maintenanceEvents()[0], event);
    EXPECT_FALSE(event->isDeleted());
    EXPECT_EQ(event->usages().size(), 2u);
    EXPECT_EQ(item->quantity(), 3);
    EXPECT_EQ(item->updatedDate(), kBase);
    EXPECT_FALSE(ctx().hasChanges());

    // A retry once the store accepts it applies once.
    refuse.allow();
    deleteEvent(ctx(), event);
    // Had the failed attempt left its 2 parts in stock, the retry would end at 7 instead of 5.
    EXPECT_EQ(item->quantity(), 5);
    // Closes the first store before the same file is opened again; assigning directly would have
    // both open at once. Record pointers from the first store are not used past this point, and
    // the checks fetch their records anew.
    container.reset();
    container = ModelContainer::open(dir.filePath("dulvo.sqlite"));
    EXPECT_EQ(ctx().fetchCount<MaintenanceEvent>(), 0);
    EXPECT_EQ(ctx().fetch<InventoryItem>()[0]->quantity(), 5);
}

// Needs neither store nor clock, hence a plain test without the fixture. The search term case
// shows that a no-break space is trimmed and that lower-casing reaches accented letters.
TEST(MaintenanceLogLabels, SortAndPerformerTexts)
{
    EXPECT_EQ(label(MaintenanceSort::costDesc), QString::fromUtf8("Cost ↓"));
    EXPECT_EQ(label(MaintenanceSort::mileageAsc), QString::fromUtf8("Mileage ↑"));
    EXPECT_EQ(label(PerformerFilter::all), "Any performer");
    EXPECT_EQ(searchTerm(QStringLiteral("\t ÉTÉ \u00A0")), QStringLiteral("été"));
}

} // namespace

namespace {

// The values the log keeps per record follow every change of the record, a
// rolled-back one included.
TEST_F(MaintenanceLogTest, KeptValuesFollowChangesAndRollbacks)
{
    MaintenanceEvent *a = add(-10, 1000, "50", MaintenanceCategory::engine, PerformedBy::diy, "Oil change");
    MaintenanceEvent *b = add(-5, 2000, "70", MaintenanceCategory::brakes, PerformedBy::garage, "Pads");
    // This is the state that the failed save further down has to bring back.
    ctx().save();
    // Hides the fixture's helper of the same name inside this test.
    const auto view = [&](MaintenanceLogFilter f) { return build(*vehicle, f).events; };
    MaintenanceLogFilter search;
    search.search = QStringLiteral("WIPER");
    MaintenanceLogFilter bodywork;
    bodywork.category = MaintenanceCategory::bodywork;
    MaintenanceLogFilter cheapest;
    cheapest.sort = MaintenanceSort::costAsc;
    // These reads come before the edits, so that values kept per record are already in place and
    // would show up as stale if a change did not refresh them.
    EXPECT_TRUE(view(search).empty());
    EXPECT_EQ(view(cheapest), (std::vector<MaintenanceEvent *>{a, b}));
    EXPECT_EQ(build(*vehicle, {}).totalCost.amountIn("GBP"), *Decimal::parse("120"));

    // Changed in place: found by its new text, job category, cost and status.
    b->setNotes(QStringLiteral("New wiper blades"));
    b->setJobs({QStringLiteral("Rust treatment")});
    b->setCost(*Decimal::parse("20"));
    a->setStatusRawValue(QStringLiteral("appointment"));
    EXPECT_EQ(view(search), std::vector<MaintenanceEvent *>{b});
    EXPECT_EQ(view(bodywork), std::vector<MaintenanceEvent *>{b});
    EXPECT_EQ(view(cheapest), (std::vector<MaintenanceEvent *>{b, a}));
    EXPECT_EQ(build(*vehicle, {}).totalCost.amountIn("GBP"), *Decimal::parse("20"));

    // A failed save puts the records back, and the log with them.
    sqlite3_exec(container->nativeHandle(),
                 "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON MaintenanceEvent BEGIN SELECT RAISE(ABORT, 'no'); END",
                 nullptr, nullptr, nullptr);
    // The refused update makes the save throw, and the four checks below repeat the results from
    // before the edits.
    EXPECT_THROW(ctx().save(), StoreError);
    EXPECT_TRUE(view(search).empty());
    EXPECT_TRUE(view(bodywork).empty());
    EXPECT_EQ(view(cheapest), (std::vector<MaintenanceEvent *>{a, b}));
    EXPECT_EQ(build(*vehicle, {}).totalCost.amountIn("GBP"), *Decimal::parse("120"));
}

} // namespace

namespace {

// The log kept record by record follows records added, edited (date, cost,
// texts, category, performer), deleted, several in one save and a save that
// failed: after each, its view for every order and filter, made here or by
// the worker's work, is what a fresh build of the log makes, figures too.
TEST_F(MaintenanceLogTest, AnIndexFollowsEachChangeAsAFreshBuildShowsIt)
{
    std::vector<MaintenanceEvent *> made;
    // Three records share each date, two days apart from the next three, and mileage and cost
    // repeat as well, so every sort has ties to settle. For example, i = 7 is dated 4 days before
    // kBase, at 52000, costing 40.50 EUR, engine, DIY.
    for (int i = 0; i < 30; ++i)
        made.push_back(add(-(i / 3) * 2, 50000 + (i % 5) * 1000, i % 4 ? "40.50" : "12", // ties on each field
                           i % 3 ? MaintenanceCategory::engine : MaintenanceCategory::brakes,
                           i % 2 ? PerformedBy::diy : PerformedBy::garage, i % 3 ? "Oil change" : "Pads",
                           {}, i % 7 ? "GBP" : "EUR"));
    ctx().save();
    // These two gather what changed since they were last cleared: the records that had a field
    // written, and whether the vehicle's list gained or lost any. They are the input that the
    // index is updated from.
    std::vector<MaintenanceEvent *> written;
    bool listChanged = false;
    QObject::connect(&ctx(), &ModelContext::fieldWritten, [&](Record *r, int) {
        // The signal reports records of other types too, so the type is checked before the cast.
        if (r->recordType() == RecordType::MaintenanceEvent)
            written.push_back(static_cast<MaintenanceEvent *>(r));
    });
    QObject::connect(&ctx(), &ModelContext::collectionChanged, [&](Record *owner, int c) {
        // Keeps the flag set once raised, whatever signals come later. It does not say which
        // record came or went; the index has to work that out from the list.
        listChanged |= owner == vehicle && c == Vehicle::C_maintenanceEvents;
    });
    // Made once, from the saved list, and then only updated. Every later check depends on it
    // having followed each earlier edit.
    std::shared_ptr<MaintenanceLogIndex> index = MaintenanceLogIndex::make(vehicle->collection(Vehicle::C_maintenanceEvents));
    ASSERT_TRUE(index);

    // Together the six cover each sort order, and each kind of filter appears at least once. The
    // "wiper" search matches nothing at first and gains records through the edits.
    std::vector<MaintenanceLogFilter> filters(6);
    filters[1].sort = MaintenanceSort::dateAsc;
    filters[2].sort = MaintenanceSort::costDesc;
    filters[2].search = QStringLiteral(" OIL ");
    filters[3].sort = MaintenanceSort::mileageAsc;
    filters[3].category = MaintenanceCategory::brakes;
    filters[4].sort = MaintenanceSort::costAsc;
    filters[4].performer = PerformerFilter::garage;
    filters[5].sort = MaintenanceSort::mileageDesc;
    filters[5].search = QStringLiteral("wiper");

    // Both updates and deletions are refused, so the save fails whichever the edit needs. The
    // triggers are dropped again afterwards, or the next edit could not be saved either.
    const auto failedSave = [&] {
        rawExec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON MaintenanceEvent BEGIN SELECT RAISE(ABORT, 'no'); END");
        rawExec("CREATE TEMP TRIGGER refuseDelete BEFORE DELETE ON MaintenanceEvent BEGIN SELECT RAISE(ABORT, 'no'); END");
        EXPECT_THROW(ctx().save(), StoreError);
        rawExec("DROP TRIGGER refuse");
        rawExec("DROP TRIGGER refuseDelete");
    };
    // The edits run in order on the same records, each starting from the result of the one before,
    // so their order matters: a record deleted by one must not be touched by a later one.
    struct Edit {
        const char *name;
        std::function<void()> change;
        std::size_t changes; // records the index tells of
    } edits[] = {
        {"a record added", [&] { add(1, 1000, "99", MaintenanceCategory::tires, PerformedBy::garage, "Wiper"); ctx().save(); }, 1},
        {"a date moved among equal dates", [&] { made[7]->setDate(made[2]->date()); ctx().save(); }, 1},
        {"a cost, its text and category", [&] {
             // Three fields of one record are written but one change is expected, as changes are
             // counted by record. The cost was 12 already, since 12 is divisible by 4; the notes
             // bring the record into the "wiper" view.
             made[12]->setCost(*Decimal::parse("12"));
             made[12]->setNotes(QStringLiteral("New wiper blades"));
             made[12]->setJobs({QStringLiteral("Brake fluid flush")});
             ctx().save();
         }, 1},
        {"a record deleted", [&] { ctx().deleteCascading(made[4]); ctx().save(); }, 1},
        {"several in one save", [&] {
             // The four changes are the two records written, one deleted and one added. Record 20
             // was already done by a garage, being even, and is counted all the same.
             made[20]->setPerformedBy(PerformedBy::garage);
             made[21]->setMileage(1);
             ctx().deleteCascading(made[0]);
             add(-3, 77000, "5", MaintenanceCategory::engine, PerformedBy::diy, "Oil top-up");
             ctx().save();
         }, 4},
        {"an edit whose save failed", [&] { made[9]->setCost(*Decimal::parse("1000")); failedSave(); }, 1},
        {"a deletion whose save failed", [&] { ctx().deleteCascading(made[10]); failedSave(); }, 0},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        // Both are reset before the edit so that the index is given this edit's changes alone.
        written.clear();
        listChanged = false;
        edit.change();
        std::vector<MaintenanceLogChange> changes;
        // Called after the save has succeeded or failed, so the index reads settled values. An
        // edit that was rolled back still counts as one change, because its record was written; a
        // deletion that was rolled back counts as none. A false result ends the test, as the views
        // below would mean nothing.
        ASSERT_TRUE(index->follow(*vehicle, vehicle->collection(Vehicle::C_maintenanceEvents), listChanged, written,
                                  changes));
        EXPECT_EQ(changes.size(), edit.changes);
        EXPECT_EQ(index->size(), vehicle->maintenanceEvents().size());
        for (const MaintenanceLogFilter &f : filters) {
            // Built from the vehicle's records without the index, this is the reference for both
            // ways of asking the index.
            const MaintenanceLogSummary fresh = build(*vehicle, f);
            const MaintenanceLogView here = index->view(f);
            EXPECT_EQ(here.events, fresh.events) << f.search.toStdString() << int(f.sort);
            // Sums are compared as text with the same leading currency, so each currency's part
            // has to match, not just one total.
            EXPECT_EQ(asCurrency(here.totals.sum(), fresh.currency), asCurrency(fresh.totalCost, fresh.currency));
            // The work is returned as a callable and run here at once; its events must equal those
            // of the direct view.
            EXPECT_EQ(index->viewWork(f)().events, fresh.events);
        }
    }
}

} // namespace
