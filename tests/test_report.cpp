// The vehicle report's content: which records each section lists and in which
// order, which sections the page holds, and the texts of the table cells.

#include "Models/RecordTypes.h"
#include "Platform/Clock.h"
#include "Services/Report/VehicleReport.h"
#include "support/StoreFixture.h"

#include <gtest/gtest.h>

using namespace dulvo;
using namespace dulvo::test;
using namespace Qt::StringLiterals;

namespace {

// The default hour is noon UTC, so the calendar day stays the same when the time is shown in a
// zone less than twelve hours from UTC. Tests that expect a bare date in a cell rely on this.
QDateTime day(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC); }

class ReportTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        car = Build::vehicle(ctx());
    }
    // Builds a new report from the car's present state at the fixed time kTestNow, so a test that
    // changes the car has to call it again. The parts section has to be asked for.
    VehicleReport report(bool parts = false) { return VehicleReport::build(*car, {parts, kTestNow}); }
    QStringList titles(bool parts = false)
    {
        QStringList out;
        for (const ReportSection &s : report(parts).sections)
            out << s.title;
        return out;
    }
    // The result points into r.sections, so the report must outlive it. That is why callers keep
    // the report in a local variable instead of passing report() directly. A kind with no section
    // gives nullptr.
    const ReportSection *section(const VehicleReport &r, ReportSection::Kind k)
    {
        for (const ReportSection &s : r.sections)
            if (s.kind == k)
                return &s;
        return nullptr;
    }
    Vehicle *car = nullptr;
};

// ---- Selection and order ---------------------------------------------------------

TEST_F(ReportTest, ListsAreNewestFirstAndEqualDatesKeepCollectionOrder)
{
    // Created out of date order, so the list has to be sorted: 2027 moves to the front and 2024 to
    // the end. The two records of 5 May 2025 must stay as created, which a sort that is not stable
    // could break.
    auto *old = Build::compliance(*car, ComplianceType::insurance, day(2024, 1, 1));
    auto *later = Build::compliance(*car, ComplianceType::mot, day(2027, 1, 1));
    auto *tieA = Build::compliance(*car, ComplianceType::roadTax, day(2025, 5, 5));
    auto *tieB = Build::compliance(*car, ComplianceType::warranty, day(2025, 5, 5));
    EXPECT_EQ(ReportContent::compliance(*car), (std::vector<ComplianceRecord *>{later, tieA, tieB, old}));

    auto *done = Build::maintenance(*car, day(2024, 2, 1));
    auto *sameA = Build::maintenance(*car, day(2023, 6, 1));
    auto *sameB = Build::maintenance(*car, day(2023, 6, 1));
    auto *booked = Build::maintenance(*car, day(2024, 9, 1));
    // An appointment is listed together with the completed records instead of being left out.
    booked->setStatusRawValue(u"appointment"_s);
    EXPECT_EQ(ReportContent::maintenance(*car), (std::vector<MaintenanceEvent *>{booked, done, sameA, sameB}));
    // The vehicle's own collection is not reordered.
    EXPECT_EQ(car->maintenanceEvents().front(), done);
}

TEST_F(ReportTest, PartsForSaleSkipExcludedCategoriesAndEmptyStock)
{
    struct Case { InventoryCategory category; double quantity; bool listed; };
    // The stock limit is strictly above zero: 0.5 is listed, 0 and -1 are not. The excluded
    // categories have 5 in stock, so only their category can keep them out.
    const Case cases[] = {
        {InventoryCategory::parts, 2, true},        {InventoryCategory::parts, 0.5, true},
        {InventoryCategory::parts, 0, false},       {InventoryCategory::parts, -1, false},
        {InventoryCategory::tools, 5, false},       {InventoryCategory::fluids, 5, false},
        {InventoryCategory::consumables, 5, false}, {InventoryCategory::wearParts, 1, true},
        {InventoryCategory::accessories, 1, true},
    };
    std::vector<InventoryItem *> expected;
    int n = 0;
    for (const Case &c : cases) {
        auto *item = Build::item(*car, u"Item %1"_s.arg(n), c.quantity);
        item->setCategory(c.category);
        item->setPurchaseDate(day(2020, 1, 1).addDays(n++)); // later items are newer
        // Each item is a day newer than the one before, so inserting at the front builds the
        // newest-first order. Cases 0, 1, 7 and 8 are listed and end up as 8, 7, 1, 0.
        if (c.listed)
            expected.insert(expected.begin(), item);
    }
    EXPECT_EQ(ReportContent::partsForSale(*car), expected);
}

TEST_F(ReportTest, LatestReadingsKeepTheNewestPerComponentInComponentOrder)
{
    using C = DiagnosticComponent;
    using K = DiagnosticReadingKind;
    Build::reading(*car, K::tirePressure, C::tireFrontLeft, 30, DiagnosticUnit::psi, day(2022, 1, 1));
    auto *flNewest = Build::reading(*car, K::tirePressure, C::tireFrontLeft, 31, DiagnosticUnit::psi, day(2023, 1, 1));
    Build::reading(*car, K::tirePressure, C::tireFrontLeft, 32, DiagnosticUnit::psi, day(2023, 1, 1)); // same day, later in collection
    auto *rl = Build::reading(*car, K::tirePressure, C::tireRearLeft, 33, DiagnosticUnit::psi, day(2024, 2, 28));
    auto *battery = Build::reading(*car, K::batteryVoltage, C::battery, 12.6, DiagnosticUnit::volts, day(2021, 1, 1));
    // Newer than the battery reading and the only one for its component, so its absence below
    // comes from its kind and not from its age.
    Build::reading(*car, K::acPressure, C::acLowSide, 40, DiagnosticUnit::psi, day(2024, 2, 1));
    // The dates of the expected readings run 2023, 2024, 2021, which shows that the date only
    // picks the reading within a component and does not order the list.
    EXPECT_EQ(ReportContent::latestReadings(*car), (std::vector<DiagnosticReading *>{flNewest, rl, battery}));
}

TEST_F(ReportTest, OnlyAcAndLampReadingsLeaveNoDiagnosticsSection)
{
    Build::reading(*car, DiagnosticReadingKind::acPressure, DiagnosticComponent::acHighSide, 200, DiagnosticUnit::psi);
    Build::reading(*car, DiagnosticReadingKind::lampCheck, DiagnosticComponent::lampMainBeamLeft, std::nullopt,
                   DiagnosticUnit::none);
    // With no reading left after the selection, the section is dropped altogether instead of
    // appearing with an empty table.
    EXPECT_TRUE(ReportContent::latestReadings(*car).empty());
    EXPECT_TRUE(titles().isEmpty());
}

// ---- Sections ----------------------------------------------------------------------

TEST_F(ReportTest, SectionsAppearOnlyWithDataAndInFixedOrder)
{
    EXPECT_TRUE(titles(true).isEmpty()); // no records: header, identity and footer only

    Build::fuel(*car);
    EXPECT_EQ(titles(), QStringList{u"Fuel Summary"_s});

    Build::item(*car)->setCategory(InventoryCategory::tools); // nothing qualifies
    // The records are added in another order than the page shows them, so the expected titles
    // cannot come from the order of creation.
    Build::reading(*car, DiagnosticReadingKind::batteryVoltage, DiagnosticComponent::battery, 12.4,
                   DiagnosticUnit::volts);
    Build::maintenance(*car);
    Build::compliance(*car);
    const QStringList withoutParts{u"Compliance & Documents"_s, u"Maintenance History"_s, u"Fuel Summary"_s,
                                   u"Latest Diagnostic Readings"_s};
    EXPECT_EQ(titles(true), withoutParts);

    // The category is left as Build::item sets it, and it has to be one that the parts section
    // lists. The two checks below then differ only in the parts option: a qualifying item alone
    // does not bring the section in.
    Build::item(*car, u"Brake discs"_s);
    EXPECT_EQ(titles(false), withoutParts);
    EXPECT_EQ(titles(true), withoutParts + QStringList{u"Parts Included (available with vehicle)"_s});
}

TEST_F(ReportTest, HeaderAndIdentityTexts)
{
    car->setMake(u"Ford"_s);
    // An empty model still leaves its separators, hence the two spaces in "Ford  ST" below.
    car->setModel(u""_s);
    car->setTrim(u"ST"_s);
    car->setYear(2019);
    car->setFuelType(FuelType::diesel);
    car->setTransmission(Transmission::dct);
    // A single space is not empty, so it is shown as it stands and not replaced by the dash.
    car->setVin(u" "_s);
    car->setEngineCode(u"B47"_s);
    car->setEngineDisplacementCC(1995);
    car->setMileageUnit(MileageUnit::kilometers);
    car->setMileage(45000);
    const VehicleReport r = report();
    EXPECT_EQ(r.name, u"Ford  ST"_s);
    EXPECT_EQ(r.subtitle, u"2019 · Diesel · Dual-Clutch"_s);
    const std::vector<std::pair<QString, QString>> rows = {
        {u"Registration"_s, u"—"_s}, {u"VIN"_s, u" "_s}, {u"Colour"_s, u"—"_s},
        {u"Engine"_s, u"B47 · 2.0 L"_s}, {u"Current mileage"_s, u"45,000 km"_s}};
    // Stops the test on a different row count, since the loop below indexes both lists.
    ASSERT_EQ(r.identity.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(r.identity[i].label, rows[i].first);
        EXPECT_EQ(r.identity[i].value, rows[i].second);
    }
    EXPECT_FALSE(r.generatedAt.isEmpty());

    car->setEngineCode(u""_s);
    struct Case { qint64 cc; const char *label; };
    // Without an engine code the displacement stands alone, with no separator. 1598 is rounded to
    // one decimal of a litre, 998 stays in cc, and 0 counts as not known and gives the dash.
    for (const Case c : {Case{1598, "1.6 L"}, Case{998, "998 cc"}, Case{0, "—"}}) {
        car->setEngineDisplacementCC(c.cc);
        EXPECT_EQ(report().identity[3].value, QString::fromUtf8(c.label)) << c.cc;
    }
}

// ---- Table cells -------------------------------------------------------------------

TEST_F(ReportTest, MaintenanceCellsFollowTheStatus)
{
    // With no title and no jobs, the description falls back to the category name, "Brakes".
    auto *brakes = Build::maintenance(*car, day(2024, 1, 10), 45000, u""_s, "120");
    brakes->setCategory(MaintenanceCategory::brakes);
    brakes->setPerformedBy(PerformedBy::garage);
    brakes->setJobs({});

    // 08:30 UTC is expected as 09:30, so the cell shows local time and the test needs a zone one
    // hour ahead of UTC on that date, as in British Summer Time. The completed rows show the date
    // alone.
    auto *booked = Build::maintenance(*car, QDateTime(QDate(2024, 4, 2), QTime(8, 30), Qt::UTC), 46000,
                                      u"Cambelt"_s, "300");
    booked->setStatusRawValue(u"appointment"_s);
    booked->setWorkshopName(u"Main Street Motors"_s);
    // Five jobs, of which the description shows the first three.
    booked->setJobs({u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s});

    // A cost of zero is still printed as £0.00, and the workshop name is not used for DIY work.
    auto *diy = Build::maintenance(*car, day(2023, 1, 1), 40000, u""_s, "0");
    diy->setCategory(MaintenanceCategory::other);
    diy->setPerformedBy(PerformedBy::diy);
    diy->setWorkshopName(u"Ignored"_s);
    diy->setJobs({});

    const VehicleReport r = report();
    const ReportSection *s = section(r, ReportSection::Kind::maintenance);
    ASSERT_TRUE(s);
    // Status is the record's status; the category shows in the description.
    const std::vector<QStringList> expected = {
        {u"02/04/2024 09:30"_s, u"46,000 mi"_s, u"Booked"_s, u"Cambelt — A, B, C"_s, u"Main Street Motors"_s,
         u"Planned"_s},
        {u"10/01/2024"_s, u"45,000 mi"_s, u"Completed"_s, u"Brakes"_s, u"Shop"_s, u"£120.00"_s},
        {u"01/01/2023"_s, u"40,000 mi"_s, u"Completed"_s, u"Other"_s, u"DIY"_s, u"£0.00"_s},
    };
    EXPECT_EQ(s->table.rows, expected);
    EXPECT_EQ(s->table.titles[s->table.wrapColumn], u"Description"_s);

    // Without a workshop name the booked row falls back to "Garage", while the completed garage
    // job above reads "Shop". Row 0 is still the booking, as its date has not changed.
    booked->setWorkshopName(u""_s);
    const VehicleReport again = report();
    EXPECT_EQ(section(again, ReportSection::Kind::maintenance)->table.rows[0][4], u"Garage"_s);
}

TEST_F(ReportTest, ComplianceDiagnosticsAndPartsCells)
{
    auto *cover = Build::compliance(*car, ComplianceType::breakdown, day(2025, 3, 14));
    cover->setProvider(u""_s);
    cover->setPolicyNumber(u""_s);
    // A zero cost is printed in the record's own currency, while the empty provider and policy
    // number become dashes.
    cover->setCost(*Decimal::parse("0"));
    cover->setCurrency(u"EUR"_s);
    Build::reading(*car, DiagnosticReadingKind::batteryVoltage, DiagnosticComponent::battery, 12.6,
                   DiagnosticUnit::volts, day(2024, 2, 1));

    struct Part { const char *name, *brand, *number; double qty; InventoryUnit unit; const char *cells[3]; };
    // Whole quantities have no decimals and no thousands separator; others get two decimals, so
    // 2.9999 gives "3.00" and not "3". Brand and part number are joined by a dot only when both
    // are present.
    const Part parts[] = {
        {"Pads", "Brembo", "", 4, InventoryUnit::piece, {"Pads", "Brembo", "4 pz"}},
        {"", "", "", 0.5, InventoryUnit::liter, {"—", "—", "0.50 L"}},
        {"Filter", "Bosch", "F026", 2.9999, InventoryUnit::kilogram, {"Filter", "Bosch · F026", "3.00 kg"}},
        {"Bulbs", "", "H7", 1234, InventoryUnit::piece, {"Bulbs", "H7", "1234 pz"}},
        {"Wipers", "", "", 12, InventoryUnit::pack, {"Wipers", "—", "12 pack"}},
    };
    int n = 0;
    for (const Part &p : parts) {
        auto *item = Build::item(*car, QString::fromUtf8(p.name), p.qty, "2.5", p.unit);
        item->setBrand(QString::fromUtf8(p.brand));
        item->setPartNumber(QString::fromUtf8(p.number));
        // Each part is a day older than the one before, so the newest-first order matches the
        // array and row i belongs to parts[i].
        item->setPurchaseDate(day(2024, 1, 1).addDays(-n++)); // kept in this order
    }

    const VehicleReport r = report(true);
    EXPECT_EQ(section(r, ReportSection::Kind::compliance)->table.rows,
              (std::vector<QStringList>{{u"Breakdown Cover"_s, u"—"_s, u"—"_s, u"14 Mar 2025"_s, u"€0.00"_s}}));
    const ReportSection *diag = section(r, ReportSection::Kind::diagnostics);
    ASSERT_TRUE(diag);
    EXPECT_EQ(diag->table.rows[0][2], u"1 Feb 2024"_s);
    EXPECT_EQ(diag->table.rows[0][3], u"40,000 mi"_s);

    const ReportSection *ps = section(r, ReportSection::Kind::parts);
    ASSERT_TRUE(ps);
    ASSERT_EQ(ps->table.rows.size(), std::size(parts));
    for (size_t i = 0; i < std::size(parts); ++i) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(ps->table.rows[i][c], QString::fromUtf8(parts[i].cells[c])) << i << "," << c;
        // The price is per unit: it stays £2.50 whether the quantity is 0.5 or 1234.
        EXPECT_EQ(ps->table.rows[i][4], u"£2.50"_s);
    }
}

TEST_F(ReportTest, FuelSummarySumsPerCurrencyAndUsesTheVehiclesUnit)
{
    Build::fuel(*car, day(2023, 1, 1), 1000, 600.5, "50");
    // The litres add up to 600.5 + 400.25 = 1000.75, but amounts in different currencies are
    // listed side by side and never added together.
    auto *second = Build::fuel(*car, day(2023, 2, 1), 1500, 400.25, "70.10");
    second->setCurrency(u"EUR"_s);
    VehicleReport r = report();
    // A copy of the rows, so it does not depend on r, which is assigned again below.
    auto rows = section(r, ReportSection::Kind::fuel)->rows;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].value, u"2"_s);
    EXPECT_EQ(rows[1].value, u"1000.75 L"_s);
    EXPECT_EQ(rows[2].value, u"€70.10 + £50.00"_s);
    // The fuel of the first fill-up was burned before its reading.
    EXPECT_EQ(rows[3].label, u"Avg MPG (UK)"_s);
    // 500 miles on the second fill-up's 400.25 L, about 88.04 UK gallons, gives 5.68, shown as
    // 5.7. Counting the first fill-up too would give about 2.3.
    EXPECT_EQ(rows[3].value, u"5.7"_s);
    EXPECT_EQ(rows[4].label, u"Cost per mi"_s);
    // The cost leaves out the first fill-up as well: €70.10 / 500 miles = €0.1402. This also
    // leaves a single currency in the figure.
    EXPECT_EQ(rows[4].value, u"€0.14"_s);

    car->setMileageUnit(MileageUnit::kilometers);
    r = report();
    rows = section(r, ReportSection::Kind::fuel)->rows;
    EXPECT_EQ(rows[3].label, u"L / 100 km"_s);
    EXPECT_EQ(rows[4].label, u"Cost per km"_s);
}

TEST(ReportText, CapitalisedWordsAndMoney)
{
    EXPECT_EQ(ReportText::capitalisedWords(u"air_conditioning"_s), u"Air_Conditioning"_s);
    EXPECT_EQ(ReportText::capitalisedWords(u"engine"_s), u"Engine"_s);
    // An apostrophe does not start a new word, but a digit does not count as its first letter
    // either, so the "n" after the 2 is capitalised.
    EXPECT_EQ(ReportText::capitalisedWords(u"o'neil 2nd"_s), u"O'neil 2Nd"_s);
}

} // namespace
