// Computed members of the records, at their boundaries.

#include "Models/ModelContext.h"
#include "Platform/Clock.h"
#include "Platform/WallClockWatcher.h"
#include "support/StoreFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <functional>
#include <thread>

#include <sys/mman.h>

using namespace dulvo;
using dulvo::test::Build;
using dulvo::test::StoreTest;

namespace {

// Checks computed values of the records at the points where they change: label steps, day borders,
// thresholds, instalment dates. It then covers revisions handed out on two threads, the text
// blocks TextSlot shares, and Clock's conversions between moments and local days, held against
// Qt's own zone rules. Clock is shared by the whole process, so tests that set its zone, time or
// locale reset it afterwards. Dates here take the clock's zone at the moment of the call, so the
// zone must be set first; with no hour given they fall at noon, far from either midnight.
QDateTime local(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Clock::timeZone());
}

// Holds the clock at 10:30 on 15 May 2024 in London, so expected days and payment dates can be
// written out as constants.
class FixedClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The zone comes first because local() on the next line reads it. In the other order,
        // 10:30 would be meant in whatever zone was set before.
        Clock::setTimeZone(QTimeZone("Europe/London"));
        Clock::setNow(local(2024, 5, 15, 10, 30));
    }
    void TearDown() override { Clock::reset(); }
};

} // namespace

TEST(VehicleTest, DisplacementLabelIgnoresTheLocale)
{
    // Zero and less give no text, up to 999 stays in cc, and from 1000 on it is litres with one
    // decimal. The middle cases fix the rounding of cc / 1000 as a double: 1.15 is stored slightly
    // low and gives 1.1, 1.25 is an exact tie and goes to the even 1.2, and 1.35 is stored
    // slightly high and gives 1.4.
    const std::pair<qint64, const char *> cases[] = {
        {0, ""}, {-5, ""}, {1, "1 cc"}, {999, "999 cc"}, {1000, "1.0 L"}, {1150, "1.1 L"},
        {1250, "1.2 L"}, {1350, "1.4 L"}, {1598, "1.6 L"}, {12345, "12.3 L"},
    };
    const char *saved = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because the text setlocale returns may be overwritten by the next call
    // to it, and the loop below makes such calls.
    const std::string restore = saved ? saved : "C";
    for (const char *loc : {"C", "it_IT.UTF-8"}) {
        // The C library and Qt each have a default locale, and a label could be formatted through
        // either, so both are switched. Italian writes a decimal comma, which would show up as
        // "1,6 L".
        std::setlocale(LC_NUMERIC, loc);
        QLocale::setDefault(QLocale(QString::fromLatin1(loc)));
        Vehicle v;
        for (auto [cc, label] : cases) {
            v.setEngineDisplacementCC(cc);
            EXPECT_EQ(v.displacementLabel(), QString::fromLatin1(label)) << cc << " in " << loc;
        }
    }
    std::setlocale(LC_NUMERIC, restore.c_str());
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
}

TEST(VehicleTest, InitializerKeepsArgumentsAndStampsInOrder)
{
    Vehicle v("Ford", "Fiesta", "ST", 2021, "", 0, "", "", Transmission::cvt, "", FuelType::diesel, -3,
              MileageUnit::kilometers, QDateTime(), 0, Decimal(0), "EUR");
    EXPECT_EQ(v.year(), 2021);
    // A negative mileage is kept as given; the constructor neither clamps nor refuses it.
    EXPECT_EQ(v.mileage(), -3);
    EXPECT_EQ(v.purchaseCurrency(), "EUR");
    EXPECT_FALSE(v.photoData().has_value());
    EXPECT_TRUE(v.maintenanceEvents().empty());
    // Not strictly less: both stamps may fall within the same millisecond.
    EXPECT_LE(v.createdDate(), v.updatedDate());
    EXPECT_FALSE(v.id().isNull());
    EXPECT_NE(Vehicle().id(), Vehicle().id());
}

TEST(EnumsTest, RawValuesMatchExactly)
{
    // Raw texts are the stored form and are matched letter for letter, case included; anything
    // else gives nullopt rather than a nearest guess. The raw text need not be the enumerator's
    // name: airConditioning is stored as "air_conditioning", and its own name is not accepted.
    EXPECT_EQ(enumFromRaw<Transmission>(u"semiAutomatic"), Transmission::semiAutomatic);
    EXPECT_EQ(enumFromRaw<Transmission>(u"semiautomatic"), std::nullopt);
    EXPECT_EQ(enumFromRaw<FuelType>(u"Petrol"), std::nullopt);
    EXPECT_EQ(enumFromRaw<MileageUnit>(u"km"), std::nullopt);
    EXPECT_EQ(enumFromRaw<MaintenanceCategory>(u"air_conditioning"), MaintenanceCategory::airConditioning);
    EXPECT_EQ(enumFromRaw<MaintenanceCategory>(u"airConditioning"), std::nullopt);
    EXPECT_EQ(enumFromRaw<DiagnosticUnit>(u"kPa"), DiagnosticUnit::kPa);
    EXPECT_EQ(enumFromRaw<DiagnosticUnit>(u"kpa"), std::nullopt);
    EXPECT_EQ(rawValue(InventoryCategory::wearParts), "wear_parts");
    EXPECT_EQ(allCases<ShoppingPriority>().back(), ShoppingPriority::urgent);
}

TEST(MaintenanceEventTest, StatusReadsAppointmentOnlyForTheExactText)
{
    MaintenanceEvent e;
    EXPECT_EQ(e.status(), MaintenanceEventStatus::completed);
    for (auto [raw, expected] : std::initializer_list<std::pair<std::optional<QString>, MaintenanceEventStatus>>{
             {std::nullopt, MaintenanceEventStatus::completed},
             {QString(""), MaintenanceEventStatus::completed},
             {QString("Appointment"), MaintenanceEventStatus::completed},
             {QString("APPOINTMENT"), MaintenanceEventStatus::completed},
             {QString("appointment"), MaintenanceEventStatus::appointment}}) {
        // The raw text is stored as it comes and status() interprets it on reading, so the same
        // event can be taken through each of the texts.
        e.setStatusRawValue(raw);
        EXPECT_EQ(e.status(), expected) << raw.value_or("<none>").toStdString();
    }
}

TEST(MaintenanceEventTest, JobsCategoriesAndHealthTags)
{
    QTemporaryDir dir;
    auto c = ModelContainer::open(dir.filePath("s.sqlite"));
    ModelContext &ctx = c->mainContext();
    // The event's own category is brakes. It differs from what the oil jobs below give, so it
    // shows when the result falls back to it.
    auto *e = ctx.create<MaintenanceEvent>(QDateTime::currentDateTime(), 0, MaintenanceCategory::brakes,
                                           "Oil change;Brake fluid flush", Decimal(0), "GBP", PerformedBy::diy);
    // No jobs have been set, so they are read from the description, split here at the semicolon.
    EXPECT_EQ(e->effectiveJobs(), (QStringList{"Oil change", "Brake fluid flush"}));
    // A line break splits too, and the carriage return does not cling to the first piece. The
    // second piece is no known job and drops out, while the first keeps the spelling that was
    // typed.
    e->setEventDescription("oil change\r\nnothing else");
    EXPECT_EQ(e->effectiveJobs(), QStringList{"oil change"});
    // A known job typed in lower case still counts for its interval.
    EXPECT_TRUE(e->healthTags().contains(HealthJobTag::oil));
    EXPECT_EQ(e->derivedCategories(), std::vector<MaintenanceCategory>{MaintenanceCategory::engine});

    // Jobs set outright win over the description, which still says "oil change" and would give
    // engine.
    e->setJobs({"MOT test"});
    EXPECT_EQ(e->derivedCategories(), std::vector<MaintenanceCategory>{MaintenanceCategory::other});
    // Three jobs give two categories, as a category is not listed twice.
    e->setJobs({"Oil change", "Oil filter replacement", "Brake fluid flush"});
    EXPECT_EQ(e->derivedCategories(),
              (std::vector<MaintenanceCategory>{MaintenanceCategory::engine, MaintenanceCategory::brakes}));
    // An appointment is work still to be done, so it must not count for any service interval. The
    // jobs themselves are kept, and the tags come back once the status is completed.
    e->setStatusRawValue(QString("appointment"));
    EXPECT_TRUE(e->healthTags().isEmpty());
    e->setStatusRawValue(QString("completed"));
    EXPECT_TRUE(e->healthTags().contains(HealthJobTag::oil));

    // No known jobs: the parts decide, then the record's own category.
    e->setJobs({});
    e->setEventDescription("");
    EXPECT_EQ(e->derivedCategories(), std::vector<MaintenanceCategory>{MaintenanceCategory::brakes});
    // Puts one piece of a new item on the event. The event reaches the item's name and category
    // through the usage, so the item is linked before the usage is appended.
    auto addPart = [&](const QString &name, InventoryCategory cat) {
        auto *i = ctx.create<InventoryItem>(name, "", "", cat, 1, InventoryUnit::piece, Decimal(0), "GBP",
                                            QDateTime::currentDateTime(), "", "", 0, 0);
        auto *u = ctx.create<InventoryUsage>(QDateTime::currentDateTime(), 1, 0, "");
        u->setItem(i);
        e->appendUsage(u);
    };
    // A tool says nothing about the work done: the category stays the event's own and no tag
    // appears.
    addPart("Spirit level", InventoryCategory::tools);
    EXPECT_EQ(e->derivedCategories(), std::vector<MaintenanceCategory>{MaintenanceCategory::brakes});
    EXPECT_TRUE(e->healthTags().isEmpty());
    addPart("Brake pad set", InventoryCategory::wearParts);
    EXPECT_TRUE(e->healthTags().isEmpty()); // the brake-pad rule names no job
    addPart("Castrol engine oil 5W-30", InventoryCategory::fluids);
    addPart("Oil filter", InventoryCategory::parts);
    // The tag now comes from the parts alone, since jobs and description are both empty. It is
    // checked once oil and filter are both on the event.
    EXPECT_TRUE(e->healthTags().contains(HealthJobTag::oil));
    EXPECT_EQ(e->derivedCategories().front(), MaintenanceCategory::brakes);
}

TEST_F(FixedClock, ComplianceDaysAndStatusAtTheirEdges)
{
    // Days are counted between calendar dates in the clock's zone, not in spans of 24 hours. With
    // now at 10:30 on 15 May, 23:59 the evening before is only 10 h 31 min ago yet gives -1, and
    // 00:01 the next morning is 13 h 31 min ahead yet gives 1.
    struct Case { QDateTime expiry; qint64 reminder; qint64 days; ComplianceStatus status; };
    // Below 0 days is expired, up to and including the reminder is expiringSoon, and above it is
    // valid. With a reminder of 30, 14 June is 30 days off and expires soon, while 15 June is 31
    // days off and valid. A reminder of -1 is never reached before expiry, so even the last day
    // stays valid.
    const Case cases[] = {
        {local(2024, 5, 15, 0, 0), 0, 0, ComplianceStatus::expiringSoon},
        {local(2024, 5, 15, 23, 59), -1, 0, ComplianceStatus::valid},
        {local(2024, 5, 14, 23, 59), 30, -1, ComplianceStatus::expired},
        {local(2024, 5, 16, 0, 1), 0, 1, ComplianceStatus::valid},
        {local(2024, 6, 14), 30, 30, ComplianceStatus::expiringSoon},
        {local(2024, 6, 15), 30, 31, ComplianceStatus::valid},
    };
    for (const Case &c : cases) {
        ComplianceRecord r(ComplianceType::mot, "", "", Decimal(0), "GBP", local(2023, 5, 15), c.expiry,
                           c.reminder, "");
        EXPECT_EQ(r.daysUntilExpiry(), c.days) << c.expiry.toString().toStdString();
        EXPECT_EQ(r.status(), c.status) << c.expiry.toString().toStdString();
    }
}

TEST_F(FixedClock, ComplianceInstalments)
{
    ComplianceRecord r(ComplianceType::insurance, "", "", Decimal(120), "GBP", local(2024, 1, 10),
                       local(2025, 1, 9), 30, "");
    // With no schedule set the cost is one payment in full, and there is no next payment to name.
    EXPECT_EQ(r.installmentAmount(), Decimal(120));
    EXPECT_EQ(r.nextPaymentDate(), std::nullopt);
    r.setPaymentSchedule(PaymentSchedule::quarterly);
    // Four payments a year: 120 / 4 = 30. The monthly schedule below gives 120 / 12 = 10.
    EXPECT_EQ(r.installmentAmount(), Decimal(30));
    r.setInstallmentDayOfMonth(31); // clamped to 28: 28 Jan, 28 Apr, 28 Jul
    // The three-month steps are counted from January, the month the cover starts; 28 April has
    // passed, so July is next.
    EXPECT_EQ(r.nextPaymentDate(), Clock::startOfDay(QDate(2024, 7, 28)));
    r.setPaymentSchedule(PaymentSchedule::monthly);
    EXPECT_EQ(r.installmentAmount(), Decimal(10));
    r.setInstallmentDayOfMonth(15); // today's own instalment is stepped over
    EXPECT_EQ(r.nextPaymentDate(), Clock::startOfDay(QDate(2024, 6, 15)));
    // Day 0 is raised to 1. As 1 May has passed, the next payment is 1 June.
    r.setInstallmentDayOfMonth(0);
    EXPECT_EQ(r.nextPaymentDate(), Clock::startOfDay(QDate(2024, 6, 1)));
    // No day set counts as the 1st too, not as the 10th on which this cover started.
    r.setInstallmentDayOfMonth(std::nullopt);
    EXPECT_EQ(r.nextPaymentDate(), Clock::startOfDay(QDate(2024, 6, 1)));

    // Cover that starts later: counting begins this month.
    r.setStartDate(local(2024, 6, 1));
    r.setExpiryDate(local(2025, 6, 1));
    r.setInstallmentDayOfMonth(20);
    // The date lies before the cover starts on 1 June; a start still to come does not hold the
    // payment back.
    EXPECT_EQ(r.nextPaymentDate(), Clock::startOfDay(QDate(2024, 5, 20)));

    // An instalment on the expiry day counts; one after it does not.
    r.setStartDate(local(2024, 1, 1));
    r.setExpiryDate(local(2024, 6, 20, 8));
    EXPECT_EQ(r.nextPaymentDate(), Clock::startOfDay(QDate(2024, 5, 20)));
    // 10 May has passed and 10 June falls a day after the expiry set next, so no payment is left.
    r.setInstallmentDayOfMonth(10);
    r.setExpiryDate(local(2024, 6, 9));
    EXPECT_EQ(r.nextPaymentDate(), std::nullopt);
    r.setExpiryDate(local(2024, 5, 15));
    EXPECT_EQ(r.nextPaymentDate(), std::nullopt); // expires today

    r.setCost(Decimal(100));
    // 100 / 12 has no end in decimals. The amount keeps the full precision of Decimal and is not
    // rounded to pence, so a caller that shows it has to round it.
    EXPECT_EQ(r.installmentAmount().toString(), "8.3333333333333333333333333333333333333");
}

TEST(InventoryItemTest, LowStockAtTheThreshold)
{
    // Low means at or below a threshold that is itself above zero. A threshold of 0 turns the
    // warning off, even with nothing in stock, and so does a negative one. NaN on either side
    // gives false, as its comparisons do; turning the condition round into "not above the
    // threshold" would report a NaN quantity as low.
    const std::tuple<double, double, bool> cases[] = {
        {2, 2, true}, {2.5, 2, false}, {0, 0, false}, {-1, -1, false}, {1, std::nan(""), false},
        {std::nan(""), 2, false},
    };
    InventoryItem item;
    EXPECT_FALSE(item.isLowStock());
    for (auto [qty, threshold, low] : cases) {
        item.setQuantity(qty);
        item.setLowStockThreshold(threshold);
        EXPECT_EQ(item.isLowStock(), low) << qty << " / " << threshold;
    }
}

TEST(DiagnosticReadingTest, DisplayTextsFollowTheLocale)
{
    // Fills in only what the two display texts depend on; the defaults stand for no condition and
    // a status of notChecked.
    auto reading = [](DiagnosticReadingKind k, DiagnosticComponent c, std::optional<double> v, DiagnosticUnit u,
                      std::optional<DiagnosticCondition> cond = std::nullopt,
                      DiagnosticStatus s = DiagnosticStatus::notChecked) {
        return std::make_unique<DiagnosticReading>(QDateTime(), 0, k, c, v, u, cond, s, "", std::nullopt, "",
                                                   std::nullopt);
    };
    using K = DiagnosticReadingKind;
    using C = DiagnosticComponent;
    using U = DiagnosticUnit;
    Clock::setLocale(QLocale(QStringLiteral("en_GB")));
    // Number and unit with the number in the clock's locale: no needless decimals, 1250 grouped as
    // 1,250, and at most two decimals, so 12.3456 is rounded to 12.35. A missing value gives a
    // bare dash without its unit, while a missing unit gives a dash after the number.
    EXPECT_EQ(reading(K::tirePressure, C::tireFrontLeft, 32.0, U::psi)->displayValue(), "32 psi");
    EXPECT_EQ(reading(K::acPressure, C::acLowSide, 1250, U::kPa)->displayValue(), "1,250 kPa");
    EXPECT_EQ(reading(K::batteryVoltage, C::battery, 12.3456, U::volts)->displayValue(), "12.35 V");
    EXPECT_EQ(reading(K::batteryVoltage, C::battery, std::nullopt, U::volts)->displayValue(), "-");
    EXPECT_EQ(reading(K::tirePressure, C::tireFrontLeft, 5, U::none)->displayValue(), "5 -");
    // A lamp check shows its status and ignores the value 3. The kind decides this, not the
    // status: the tyre pressure after it is just as faulty and still shows its number.
    EXPECT_EQ(reading(K::lampCheck, C::lampBrakeLeft, 3, U::none, std::nullopt, DiagnosticStatus::faulty)
                  ->displayValue(),
              "Faulty");
    EXPECT_EQ(reading(K::tirePressure, C::tireFrontLeft, 30, U::psi, std::nullopt, DiagnosticStatus::faulty)
                  ->displayValue(),
              "30 psi");
    Clock::setLocale(QLocale(QStringLiteral("it_IT")));
    // The Italian locale set above turns the decimal point into a comma; the unit stays the same.
    EXPECT_EQ(reading(K::tirePressure, C::tireRearLeft, 2.45, U::bar)->displayValue(), "2,45 bar");
    Clock::reset();

    EXPECT_EQ(reading(K::acPressure, C::acLowSide, 1, U::psi, DiagnosticCondition::acOn)->displayContext(),
              "A/C Low Side - A/C On");
    // An unspecified condition adds nothing, not even the dash between the two parts.
    EXPECT_EQ(reading(K::batteryVoltage, C::battery, 1, U::volts, DiagnosticCondition::unspecified)
                  ->displayContext(),
              "Battery");
    EXPECT_EQ(reading(K::batteryVoltage, C::battery, 1, U::volts, DiagnosticCondition::engineOff)
                  ->displayContext(),
              "Battery - Engine Off");
}

TEST(OBDSessionTest, DisplayTitle)
{
    OBDSession s(QDateTime(), 0, OBDAdapterType::custom, OBDConnectionType::usb, "");
    // With an empty VIN the title is the adapter's name alone, with no trailing dash.
    EXPECT_EQ(s.displayTitle(), "Custom");
    s.setAdapter(OBDAdapterType::obdlinkMXPlus);
    // The VIN is shown as entered: its own leading space follows the one after the dash, so the
    // expected title has two spaces there.
    s.setVin(" wvw ");
    EXPECT_EQ(s.displayTitle(), "OBDLink MX+ -  wvw ");
    EXPECT_FALSE(s.rpm().has_value());
}

TEST_F(FixedClock, PlannedJobOverdueTests)
{
    PlannedMaintenance p("Brakes", MaintenanceCategory::brakes, ShoppingPriority::normal, std::nullopt, 0,
                         Decimal(0), "GBP", PerformedBy::diy, "", "", {});
    EXPECT_FALSE(p.isOverdueByDate());
    // Overdue by date goes by whole days. Due at 00:00 today is 10 h 30 min past at the fixed time
    // and still not overdue; due at 23:59 yesterday is.
    const std::pair<QDateTime, bool> dates[] = {
        {local(2024, 5, 15, 0, 0), false}, {local(2024, 5, 15, 23, 59), false}, {local(2024, 5, 14, 23, 59), true}};
    for (auto [due, overdue] : dates) {
        p.setDueDate(due);
        EXPECT_EQ(p.isOverdueByDate(), overdue) << due.toString().toStdString();
    }
    // A due mileage of 0 sets no limit, though a current mileage of 0 has reached it. With a real
    // limit, reaching it is enough: 12000 is overdue at 12000 but not at 11999.
    const std::tuple<qint64, qint64, bool> miles[] = {
        {0, 0, false}, {-5, -10, false}, {12000, 11999, false}, {12000, 12000, true}, {12000, 12001, true}};
    for (auto [due, current, overdue] : miles) {
        p.setDueMileage(due);
        EXPECT_EQ(p.isOverdueByMileage(current), overdue) << due << " at " << current;
    }
    // The last rounds left a due date of 14 May and a due mileage of 12000, both of them overdue,
    // so only the done mark can make these two answers false.
    p.setIsDone(true);
    EXPECT_FALSE(p.isOverdueByDate());
    EXPECT_FALSE(p.isOverdueByMileage(99999));
}

TEST(ShoppingListItemTest, EstimatedTotalIsExact)
{
    // The quantity is a double and the price a Decimal, and the product must be exact. In doubles
    // 0.1 x 0.2 is 0.020000000000000004, so the quantity has to become the decimal 0.1 before
    // multiplying. The text carries no trailing zeros: 0.75 x 8 is "6". A negative quantity is
    // multiplied like any other.
    const std::tuple<double, const char *, const char *> cases[] = {
        {3, "2.5", "7.5"}, {2.5, "4.2", "10.5"}, {0.75, "8", "6"}, {0, "9.99", "0"}, {-1, "3", "-3"},
        {0.1, "0.2", "0.02"},
    };
    ShoppingListItem s;
    EXPECT_EQ(s.quantity(), 1);
    EXPECT_EQ(s.priority(), ShoppingPriority::normal);
    for (auto [qty, price, total] : cases) {
        s.setQuantity(qty);
        s.setEstimatedUnitPrice(*Decimal::parse(price));
        EXPECT_EQ(s.estimatedTotal().toString(), total) << qty << " x " << price;
    }
}

TEST_F(StoreTest, AStoredNoneStatusComesBackAsStored)
{
    Vehicle *v = Build::vehicle(ctx());
    MaintenanceEvent *none = Build::maintenance(*v);
    // Both events read as completed, so only the raw text tells them apart. Saving must not tidy
    // either into the other or into "completed".
    none->setStatusRawValue(std::nullopt);
    MaintenanceEvent *odd = Build::maintenance(*v);
    odd->setStatusRawValue(QStringLiteral("Appointment"));
    ctx().save();
    // The ids are copied out now because the records are fetched afresh after reopen() and have to
    // be recognised there.
    const QUuid noneId = none->id(), oddId = odd->id();

    reopen();
    for (MaintenanceEvent *e : ctx().fetch<MaintenanceEvent>()) {
        if (e->id() == noneId) {
            EXPECT_EQ(e->statusRawValue(), std::nullopt);
        } else if (e->id() == oddId) {
            EXPECT_EQ(e->statusRawValue(), QStringLiteral("Appointment"));
        }
        EXPECT_EQ(e->status(), MaintenanceEventStatus::completed);
    }
}

TEST(RecordRevisionTest, EveryWriteGivesARevisionNoOtherRecordHasAlsoAcrossThreads)
{
    // Records made and written on two threads side by side (an import reads
    // on one and saves on the other) never share a revision.
    const auto make = [](std::vector<std::uint32_t> &out) {
        for (int i = 0; i < 3000; ++i) {
            MaintenanceEvent e;
            e.setMileage(i);
            // Read after one write and compared after the next: a write to the same record must
            // give it a new number too, not only a new record.
            const std::uint32_t before = e.revision();
            e.setNotes(QStringLiteral("checked"));
            EXPECT_NE(e.revision(), before);
            out.push_back(e.revision());
        }
    };
    std::vector<std::uint32_t> a, b;
    // Each thread fills a vector of its own, so the lists need no lock. The one thing both sides
    // work on is whatever hands out the revisions, which is what is being tried here.
    std::thread other([&] { make(b); });
    make(a);
    // The other list may be read only after the join; before that its thread could still be
    // appending to it.
    other.join();
    a.insert(a.end(), b.begin(), b.end());
    // Sorting brings equal numbers side by side, so adjacent_find reaching the end means that all
    // 6000 collected revisions differ.
    std::sort(a.begin(), a.end());
    EXPECT_EQ(std::adjacent_find(a.begin(), a.end()), a.end());
}

namespace {

const char16_t *chars(const QString &s) { return reinterpret_cast<const char16_t *>(s.constData()); }

// Whether `p` points into the characters of `block`.
bool within(const char16_t *p, QStringView block)
{
    const char16_t *begin = block.utf16();
    // std::less gives an order even for pointers into different blocks, where a plain < promises
    // none. A null pointer is in no block.
    return p && std::less_equal<>()(begin, p) && std::less<>()(p, begin + block.size());
}

} // namespace

TEST(TextSlotTest, KeepsACopyOfEveryTextWhole)
{
    // Static because a text made with fromRawData does not copy its characters, and they must
    // outlive each text that points at them.
    static const char16_t raw[] = u"Brake pads";
    // The text to keep, and the characters of the block it sits in (a
    // larger text's, cut down in place).
    struct Source {
        QString text;
        QStringView block;
    };
    // Cuts ten characters out of a text of 1000. The view of the whole block is taken before
    // cutting, while this is the text's only owner and is cut in place. For the middle case, 510
    // characters are kept and the first 500 of them removed. The starts are multiples of ten, so
    // each cut reads "Brake pads" again.
    const auto cut = [](qsizetype from, qsizetype length) {
        QString text = QStringLiteral("Brake pads").repeated(100);
        const QStringView block(chars(text), text.size());
        text.truncate(from + length);
        text.remove(0, from);
        return Source{text, block};
    };
    // Each case is a way a QString can come by its characters. They are functions so that each
    // text is made just before it is used. The name in the second case takes 14 bytes in UTF-8 but
    // only 13 characters once decoded.
    const std::pair<const char *, std::function<Source()>> cases[] = {
        {"a block of its own", [] { QString s = QString::fromUtf8("Brake pads"); return Source{s, s}; }},
        {"room a decoding kept", [] { QString s = QString::fromUtf8("Garage M\xc3\xbcller"); return Source{s, s}; }},
        {"a literal", [] { QString s = QStringLiteral("Brake pads"); return Source{s, s}; }},
        {"raw data", [] { return Source{QString::fromRawData(reinterpret_cast<const QChar *>(raw), 10), raw}; }},
        {"the start of a larger text", [&] { return cut(0, 10); }},
        {"the middle of a larger text", [&] { return cut(500, 10); }},
        {"the end of a larger text", [&] { return cut(990, 10); }},
    };
    for (const auto &[what, make] : cases) {
        const Source source = make();
        // This constructor copies the characters, so the expected text shares nothing with the
        // source or the slot.
        const QString expected(source.text.constData(), source.text.size());
        const TextSlot slot(source.text);
        EXPECT_EQ(slot.get(), expected) << what;
        EXPECT_EQ(QStringView(slot.data(), slot.size()), expected) << what;
        // Equal text is not enough. A slot that pointed into the source would keep 1000 characters
        // in memory for the sake of ten, or be left hanging once raw data goes away.
        EXPECT_FALSE(within(slot.data(), source.block)) << what;
    }
}

TEST(TextSlotTest, CopiesShareTheTextAndOutliveTheOriginal)
{
    // Held by pointer so that the original can be destroyed while both copies live on.
    auto original = std::make_unique<TextSlot>(QString::fromUtf8("Timing belt"));
    const char16_t *text = original->data();
    const TextSlot copied(*original);
    TextSlot assigned;
    assigned = *original;
    original.reset();
    for (const TextSlot *s : std::initializer_list<const TextSlot *>{&copied, &assigned}) {
        // The same address as before: copying and assigning share the block instead of making
        // another, and destroying the original must not free it while they hold it.
        EXPECT_EQ(s->data(), text);
        EXPECT_EQ(s->get(), QStringLiteral("Timing belt"));
    }
    // A text read back outlives the slot too.
    const QString read = assigned.get();
    // Replaces the last slot the text was read from, so the QString must hold its characters by
    // itself.
    assigned = TextSlot();
    EXPECT_EQ(read, QStringLiteral("Timing belt"));
}

TEST(TextSlotTest, AnEmptyTextHasNoBlock)
{
    // Four ways to have no text, the last being an empty cut from a text of 100 characters. All
    // end up without a block, and as the slot does not tell null from empty, each comes back as a
    // null QString.
    for (const TextSlot &slot : {TextSlot(), TextSlot(QString()), TextSlot(QString::fromUtf8("")),
                                 TextSlot(QString(100, u'x').left(0))}) {
        EXPECT_EQ(slot.size(), 0);
        EXPECT_EQ(slot.data(), nullptr);
        EXPECT_TRUE(slot.get().isNull());
    }
}

TEST(TextSlotTest, RefusesATextLongerThanItsBound)
{
    // A text one character past the bound, over memory never touched.
    const std::size_t length = std::size_t(UINT32_MAX) + 1;
    // 4294967296 characters of two bytes take 8 GiB of address space. Pages that are only mapped
    // use no memory until touched, and MAP_NORESERVE asks the system not to set swap aside for
    // them.
    void *memory = mmap(nullptr, length * sizeof(char16_t), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    const QString text = QString::fromRawData(static_cast<const QChar *>(memory), qsizetype(length));
    // The length must be refused before any character is copied. The braces matter: with round
    // brackets the statement would declare a variable named text instead of building a slot from
    // this one.
    EXPECT_THROW(TextSlot{text}, std::length_error);
    // The QString still points here but does not own the memory, so its destructor does not touch
    // it; nothing may read the text after this.
    munmap(memory, length * sizeof(char16_t));
}

// The clock keeps its zone's offsets as a table: the local day of a moment it
// gives is the day the zone's own rules give, at every change of offset
// (local mean time to a standard one, summer time, a skipped day) and at the
// ends of the years a date may hold.
TEST(ClockTest, TheLocalDayOfAMomentIsTheZonesOwnInEveryZone)
{
    // Kiritimati at UTC+14 and Pago Pago at UTC-11 lie far apart on either side of UTC, and
    // Kolkata is off by a half hour, so whole-hour arithmetic would not do.
    for (const char *id : {"Europe/Berlin", "America/Los_Angeles", "Pacific/Kiritimati", "Pacific/Pago_Pago",
                           "Europe/London", "Asia/Kolkata"}) {
        SCOPED_TRACE(id);
        const QTimeZone zone(id);
        ASSERT_TRUE(zone.isValid());
        Clock::setTimeZone(zone);
        const auto expectSameDay = [&](qint64 ms) {
            ASSERT_EQ(Clock::localDate(ms), QDateTime::fromMSecsSinceEpoch(ms, zone).date())
                << QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODate).toStdString();
        };
        // The range runs half a year past 1900 to 2100 at both ends, so moments outside those
        // years are compared as well.
        const QDateTime from(QDate(1899, 6, 1), QTime(0, 0), QTimeZone::utc());
        const QDateTime to(QDate(2101, 6, 1), QTime(0, 0), QTimeZone::utc());
        // Around each change, the moment itself, one millisecond on either side, and an hour and a
        // millisecond on either side are checked. A table entry that is off by one millisecond, or
        // by a summer-time hour, shows up there if it shifts the day.
        for (const QTimeZone::OffsetData &t : zone.transitions(from, to))
            for (const qint64 around : {-3'600'001LL, -1LL, 0LL, 1LL, 3'600'001LL})
                expectSameDay(t.atUtc.toMSecsSinceEpoch() + around);
        // Every 7 h 13 min across the years, so each hour of the day comes round.
        for (qint64 ms = from.toMSecsSinceEpoch(); ms < to.toMSecsSinceEpoch(); ms += 26'000'000 * 41)
            expectSameDay(ms);

        // The span is half-open: from is the first millisecond of 1900 and to is the first one of
        // 2101, no longer part of the span. The checks below stand on both sides of each end.
        const Clock::Span years = Clock::localYears(1900, 2100);
        EXPECT_EQ(Clock::localDate(years.from), QDate(1900, 1, 1));
        EXPECT_EQ(Clock::localDate(years.from - 1), QDate(1899, 12, 31));
        EXPECT_EQ(Clock::localDate(years.to - 1), QDate(2100, 12, 31));
        EXPECT_EQ(Clock::localDate(years.to), QDate(2101, 1, 1));
        EXPECT_EQ(years.from, Clock::startOfDay(QDate(1900, 1, 1)).toMSecsSinceEpoch());
    }
    Clock::reset();
}

// A local day and time become a moment that is never invalid: a time the
// clocks skip moves on by the gap, a time they pass twice is its first
// passing, a day with no midnight starts at its first moment, and a day the
// zone skipped whole is no moment (its start is the first moment after it).
TEST(ClockTest, ALocalDayAndTimeBecomeAMomentThroughGapsOverlapsAndSkippedDays)
{
    using Kind = Clock::LocalMoment::Kind;
    const struct {
        const char *zone;
        QDate day;
        QTime time;
        Kind kind;
        QDateTime shown; // the moment's local day and time (valid ones), or where a skipped day ends
        // How far a skipped time was moved on; 0 for an exact time and for a skipped day. Berlin's
        // gap is an hour, so 02:30 becomes 03:30. Lord Howe's is half an hour, so 02:15 becomes
        // 02:45 and this is 1'800'000.
        qint64 movedMs;
    } cases[] = {
        {"Europe/London", {2024, 6, 1}, {12, 0}, Kind::exact, {{2024, 6, 1}, {12, 0}}, 0},
        {"Europe/Berlin", {2024, 3, 31}, {2, 30}, Kind::movedForward, {{2024, 3, 31}, {3, 30}}, 3'600'000},
        {"Australia/Lord_Howe", {2024, 10, 6}, {2, 15}, Kind::movedForward, {{2024, 10, 6}, {2, 45}}, 1'800'000},
        {"America/Havana", {2024, 3, 10}, {0, 0}, Kind::movedForward, {{2024, 3, 10}, {1, 0}}, 3'600'000},
        {"Pacific/Kiritimati", {1994, 12, 31}, {12, 0}, Kind::daySkipped, {{1995, 1, 1}, {0, 0}}, 0},
        {"Pacific/Apia", {2011, 12, 30}, {0, 0}, Kind::daySkipped, {{2011, 12, 31}, {0, 0}}, 0},
        {"Pacific/Apia", {2011, 12, 31}, {0, 0}, Kind::exact, {{2011, 12, 31}, {0, 0}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString());
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid());
        Clock::setTimeZone(zone);
        const Clock::LocalMoment m = Clock::fromLocal(c.day, c.time);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.movedMs, c.movedMs);
        // Read from ms and not from dateTime(), because ms is filled in for a skipped day too: it
        // holds the moment at which that day's gap ends.
        const QDateTime shown = QDateTime::fromMSecsSinceEpoch(m.ms, zone);
        EXPECT_EQ(shown.date(), c.shown.date());
        EXPECT_EQ(shown.time(), c.shown.time());
        EXPECT_EQ(m.valid(), m.dateTime().isValid());
        // The start of the day: its first moment, or where a skipped day ends.
        EXPECT_EQ(Clock::startOfDay(c.day).toMSecsSinceEpoch(), Clock::fromLocal(c.day, QTime(0, 0)).ms);
    }
    // Twice 02:30 in Berlin when the clocks go back: the first passing, in summer time.
    Clock::setTimeZone(QTimeZone("Europe/Berlin"));
    // Summer time is two hours ahead of UTC, so the first 02:30 is 00:30 UTC. The second, in
    // winter time, would be 01:30 UTC.
    EXPECT_EQ(Clock::fromLocal({2024, 10, 27}, {2, 30}).dateTime(),
              QDateTime(QDate(2024, 10, 27), QTime(0, 30), QTimeZone::utc()));

    // Every change of offset of these zones: each local time around it is
    // the zone's own, or lies in a gap (moved on by the change of offset
    // that makes it), or lies on a day no moment has.
    const auto wall = [](const QDateTime &t) {
        // Local day and time as one count of milliseconds, with no offset in it. Two such counts
        // differ by what the clock on the wall shows, also across a change of offset, where the
        // moments themselves would differ by another amount.
        return t.date().toJulianDay() * 86'400'000 + t.time().msecsSinceStartOfDay();
    };
    for (const char *id : {"Europe/Berlin", "Australia/Lord_Howe", "Pacific/Kiritimati", "Pacific/Apia",
                           "America/Havana", "America/Los_Angeles", "Asia/Kolkata"}) {
        SCOPED_TRACE(id);
        const QTimeZone zone(id);
        Clock::setTimeZone(zone);
        const QDateTime from(QDate(1899, 6, 1), QTime(0, 0), QTimeZone::utc());
        const QDateTime to(QDate(2101, 6, 1), QTime(0, 0), QTimeZone::utc());
        for (const QTimeZone::OffsetData &t : zone.transitions(from, to)) {
            const qint64 at = t.atUtc.toMSecsSinceEpoch();
            // The change is turned into local time with the offset before it and with the one
            // after it, which gives both ends of the gap or overlap. In Berlin on 31 March 2024 it
            // comes at 01:00 UTC: 02:00 by the old offset, the first skipped time, and 03:00 by
            // the new one.
            for (const int offset : {zone.offsetFromUtc(t.atUtc.addSecs(-1)), t.offsetFromUtc}) {
                // 90 minutes reach beyond a one-hour gap on either side, and 15 minutes still fall
                // inside Lord Howe's half-hour one.
                for (const qint64 around : {-5'400'000LL, -60'000LL, 0LL, 60'000LL, 900'000LL, 5'400'000LL}) {
                    // Labelled as UTC only to carry a bare local day and time. UTC has no gaps, so
                    // Qt does not move the value before it is handed to the clock.
                    const QDateTime asked = QDateTime::fromMSecsSinceEpoch(at + around + qint64(offset) * 1000,
                                                                           QTimeZone::utc());
                    const Clock::LocalMoment m = Clock::fromLocal(asked.date(), asked.time());
                    const QDateTime shown = QDateTime::fromMSecsSinceEpoch(m.ms, zone);
                    const std::string where = asked.toString(Qt::ISODate).toStdString();
                    switch (m.kind) {
                    case Kind::exact:
                        ASSERT_EQ(wall(shown), wall(asked)) << where;
                        break;
                    case Kind::movedForward:
                        ASSERT_EQ(wall(shown), wall(asked) + m.movedMs) << where;
                        // The move has to equal the change of offset that made the gap. Going back
                        // by the move and one millisecond lands before the change. For 02:30 in
                        // Berlin, the moment is 01:30 UTC; back an hour and a millisecond is just
                        // before 00:30 UTC, where the offset is one hour instead of two, and the
                        // difference is 3'600'000 ms.
                        ASSERT_EQ(qint64(zone.offsetFromUtc(shown)
                                         - zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(m.ms - m.movedMs - 1, zone)))
                                      * 1000,
                                  m.movedMs)
                            << where;
                        break;
                    case Kind::daySkipped:
                        // The millisecond before belongs to an earlier day and the moment itself
                        // to a later one, so it is exactly where the skipped day was left out.
                        ASSERT_LT(Clock::localDate(m.ms - 1), asked.date()) << where;
                        ASSERT_GT(Clock::localDate(m.ms), asked.date()) << where;
                        break;
                    // Every day asked for here lies in the range of years above, so this answer
                    // would be wrong for any of them.
                    case Kind::noDay:
                        FAIL() << where;
                    }
                }
            }
        }
    }
    Clock::reset();
}

// A new system time zone reaches the kept zone, and the watcher tells the
// screens, within a few seconds.
TEST(ClockTest, ANewSystemZoneIsKeptWithinSeconds)
{
    // Null when the variable is not set, which differs from set but empty; the end of the test
    // uses this to unset it or put it back.
    const QByteArray before = qgetenv("TZ");
    // Drops any zone set by a test, so that the clock follows the system's zone again.
    Clock::reset();
    WallClockWatcher &watcher = WallClockWatcher::instance();
    bool jumped = false;
    QObject::connect(&watcher, &WallClockWatcher::jumped, [&] { jumped = true; });
    // The new zone must differ from the present one, or there would be no change to notice.
    const QByteArray other = Clock::timeZone().id() == "Pacific/Kiritimati" ? "Pacific/Pago_Pago" : "Pacific/Kiritimati";
    qputenv("TZ", other);
    // The wait runs the event loop, so timers and signals get their turn; a plain sleep would
    // block them. It ends as soon as the zone has arrived and the signal has come, and gives up
    // after 8 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Clock::timeZone().id() == other && jumped; }, 8000))
        << Clock::timeZone().id().toStdString();
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    // Comes after TZ is restored, so that the clock does not start over from the zone of this
    // test.
    Clock::reset();
}
