/*
 * Pins the job catalog's observable behaviour with literal tables, so a changed name, count, rule
 * order or match rule shows up as a failing row. Static assertions first settle how tag sets
 * behave, since later tests compare them with ==. The list tests then check the per-category names
 * that the joined list, the lower-case map and the tag map are compared against. The remaining
 * tests feed free text or inventory items through the lookups, and most loops put the row's input
 * in the failure message. The tests share no mutable state and can run in any order.
 */
#include "Models/MaintenanceJobCatalog.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload sits in QString's own
// global namespace. Inside dulvo it would not be found for a QString, and failures would show a
// less readable dump.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace dulvo {

// This and the next overload must stay in dulvo, beside the types they print, and outside the
// unnamed namespace below, for the same lookup reason.
inline void PrintTo(MaintenanceCategory c, std::ostream *os)
{
    *os << rawValue(c).toStdString();
}

inline void PrintTo(HealthJobTags tags, std::ostream *os)
{
    *os << "tags{";
    // The tags to probe are listed by hand. A new enumerator has to be added here too, or two sets
    // differing only in that tag would print alike in a failure message.
    for (auto t : {HealthJobTag::oil, HealthJobTag::brakes, HealthJobTag::tires,
                   HealthJobTag::service})
        if (tags.contains(t))
            *os << ' ' << static_cast<int>(t);
    *os << " }";
}

namespace {

using C = MaintenanceCategory;
using I = InventoryCategory;
using T = HealthJobTag;
namespace Catalog = MaintenanceJobCatalog;

static_assert(HealthJobTags{}.isEmpty());
// Repeats collapse both inside one initializer and across a union: oil joined with brakes and oil
// gives 2 members, not 3.
static_assert((HealthJobTags{T::oil} | HealthJobTags{T::brakes, T::oil}).size() == 2);
static_assert(!HealthJobTags{T::oil, T::tires}.contains(T::service));
// Equality ignores the order in which tags were given, so the expected sets below can be written
// in any order.
static_assert(HealthJobTags{T::oil, T::tires} == HealthJobTags{T::tires, T::oil});

// ---- the job lists --------------------------------------------------------------------

struct ListCase
{
    C category;
    // Signed like QStringList::size(), which keeps the comparison free of mixed signedness.
    qsizetype count;
    QString first;
    QString last;
};

// Checks the size and both ends of each list. Appending, removing or moving a job at an end means
// updating its row here, and a changed count also alters the total of 247 expected further down.
TEST(JobCatalog, ListsPerCategoryInCatalogOrder)
{
    const ListCase cases[] = {
        {C::engine, 59, u"Oil change"_s, u"Fuel tank breather valve"_s},
        {C::transmission, 15, u"Transmission oil change"_s, u"Prop shaft universal joint"_s},
        {C::cooling, 16, u"Coolant flush"_s, u"Heater control valve"_s},
        {C::brakes, 23, u"Front brake pads replacement"_s, u"Handbrake shoes"_s},
        {C::suspension, 30, u"Front shock absorbers replacement"_s,
         u"Steering column replacement"_s},
        {C::airConditioning, 8, u"AC regas"_s, u"AC expansion valve"_s},
        {C::electrical, 40, u"Battery replacement"_s, u"Parking sensor replacement"_s},
        {C::bodywork, 17, u"Paint touch-up"_s, u"Sunroof service"_s},
        {C::tires, 16, u"Front tires replacement"_s, u"Hub cap replacement"_s},
        {C::fluids, 9, u"Engine oil top-up"_s, u"Clutch fluid top-up"_s},
        {C::other, 14, u"MOT test"_s, u"Interior deep clean"_s},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(rawValue(c.category).toStdString());
        const QStringList &jobs = Catalog::jobs(c.category);
        // Must be fatal: front() and back() are undefined on an empty list. It leaves the whole
        // test, so later categories are not checked after a wrong count.
        ASSERT_EQ(jobs.size(), c.count);
        EXPECT_EQ(jobs.front(), c.first);
        EXPECT_EQ(jobs.back(), c.last);
    }
}

TEST(JobCatalog, AllJoinsTheListsInCaseOrder)
{
    QStringList joined;
    for (C c : allCases<C>())
        joined += Catalog::jobs(c);
    EXPECT_EQ(Catalog::all(), joined);
    // The sum of the counts in the table above: 59 + 15 + 16 + 23 + 30 + 8 + 40 + 17 + 16 + 9 + 14
    // = 247.
    EXPECT_EQ(Catalog::all().size(), 247);
    EXPECT_EQ(Catalog::all().front(), u"Oil change"_s);
    EXPECT_EQ(Catalog::all().back(), u"Interior deep clean"_s);
}

TEST(JobCatalog, JobToCategoryHasOneLowerCaseKeyPerName)
{
    const auto &map = Catalog::jobToCategory();
    EXPECT_EQ(map.size(), 247); // no two names equal ignoring case
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        EXPECT_EQ(it.key(), it.key().toLower());
    // The size check alone would accept a name filed under the wrong category, so each name is
    // looked up from its own list.
    for (C c : allCases<C>())
        for (const QString &job : Catalog::jobs(c))
            EXPECT_EQ(map.value(job.toLower(), C::other), c) << job.toStdString();
    EXPECT_EQ(map.value(u"cabin air filter (pollen filter)"_s), C::airConditioning);
    // The map does no case folding itself. Callers must lower-case a name first, or a valid job is
    // not found.
    EXPECT_FALSE(map.contains(u"Oil change"_s));
}

// Unlike the category map, this one is keyed by the catalog's own spelling. A tagged job that is
// renamed in its list must be renamed here as well, or the contains check fails.
TEST(JobCatalog, JobTagsHoldOneTagPerCatalogNameByExactSpelling)
{
    const auto &tags = Catalog::jobTags();
    EXPECT_EQ(tags.size(), 25);
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        EXPECT_TRUE(Catalog::all().contains(it.key())) << it.key().toStdString();
        EXPECT_EQ(it.value().size(), 1);
    }
    EXPECT_EQ(tags.value(u"Oil change"_s), HealthJobTags{T::oil});
    EXPECT_FALSE(tags.contains(u"oil change"_s));
    EXPECT_FALSE(tags.contains(u"Timing belt replacement"_s));
}

// Ignoring case is what tagsForJob adds over the raw tag map, where "oil change" is absent. It
// does not trim, so one leading or trailing space gives the empty set, the same result as for an
// unknown job.
TEST(JobCatalog, TagLookupIgnoresLetterCaseButNotSpaces)
{
    const std::pair<QString, HealthJobTags> cases[] = {
        {u"Oil change"_s, {T::oil}},
        {u"oil change"_s, {T::oil}},
        {u"BRAKE FLUID FLUSH"_s, {T::brakes}},
        {u"tire change (single)"_s, {T::tires}},
        {u"mot test"_s, {T::service}},
        {u" Oil change"_s, {}},
        {u"Oil change "_s, {}},
        {u"Timing belt replacement"_s, {}},
        {u"My own job"_s, {}},
    };
    for (const auto &[job, expected] : cases)
        EXPECT_EQ(Catalog::tagsForJob(job), expected) << job.toStdString();
}

// ---- reading job names out of free text -----------------------------------------------

TEST(JobCatalog, ParseKnownJobs)
{
    // Expected result for the first four rows, which differ only in separators and padding. Pieces
    // are trimmed before lookup, and empty or unknown ones are dropped. Returned names therefore
    // carry no outer spaces, which matters because categories() and tagsForJob() do not trim.
    const QStringList both = {u"Oil change"_s, u"Brake fluid flush"_s};
    const std::pair<QString, QStringList> cases[] = {
        {u"Oil change;Brake fluid flush"_s, both},
        {u"Oil change\n\n Brake fluid flush ;"_s, both},
        {u"Oil change\r\nBrake fluid flush"_s, both},
        {u"Oil change\rBrake fluid flush"_s, both},
        {u"\r\n\r\nOil change\r\n"_s, {u"Oil change"_s}},
        {u"Custom job;Oil change"_s, {u"Oil change"_s}},
        // lookup ignores case, the repeat test does not; names come back as typed
        {u"oil change;OIL CHANGE;Oil change;Oil change"_s,
         {u"oil change"_s, u"OIL CHANGE"_s, u"Oil change"_s}},
        // tabs and every Unicode space separator are trimmed
        {u"\tOil change\u00A0\u2003;\u3000MOT test"_s, {u"Oil change"_s, u"MOT test"_s}},
        // a line separator is neither a break nor trimmed
        {u"Oil change\u2028"_s, {}},
        // inner spacing is kept as typed
        {u"Oil  change"_s, {}},
        {u"Oil change, Brake fluid flush"_s, {}},
        // a ';' carrying a combining mark is one character of text, not a separator
        {u"Oil change;\u0301Brake fluid flush"_s, {}},
        {u""_s, {}},
        {u";;\n\r\n\r;"_s, {}},
        {u"Did an oil change today"_s, {}},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Catalog::parseKnownJobs(text), expected) << text.toStdString();
}

// Each category appears once, placed by its first job: brakes, engine, engine gives brakes,
// engine. Unknown names are skipped rather than counted as other, so the second row's other comes
// from "MOT test" alone.
TEST(JobCatalog, CategoriesInOrderOfFirstAppearance)
{
    const std::pair<QStringList, std::vector<C>> cases[] = {
        {{u"Brake fluid flush"_s, u"Oil filter replacement"_s, u"Oil change"_s},
         {C::brakes, C::engine}},
        {{u"My own job"_s, u"MOT test"_s}, {C::other}},
        {{u"oil change"_s, u"BRAKE FLUID FLUSH"_s}, {C::engine, C::brakes}},
        {{u" Oil change"_s, u"Oil change "_s}, {}},
        {{}, {}},
    };
    for (const auto &[jobs, expected] : cases)
        EXPECT_EQ(Catalog::categories(jobs), expected) << jobs.join(u'|').toStdString();
}

// ---- inferring from an inventory part -------------------------------------------------

struct InferCase
{
    QString name;
    QString partNumber;
    I itemCategory;
    C category;
    // Empty when only a category could be inferred, as for "Brake pad set", which gives brakes
    // without choosing a job.
    QStringList jobs;
};

// Inference tries the keyword rules on name and part number, then the fallback words on the name,
// then the inventory category. Moving a general rule above a specific one changes results: "Cabin
// air filter" would become an engine job if the plain air filter rule came first.
TEST(JobCatalog, InferMaintenanceFirstMatchingRuleWins)
{
    // Joining the fields with a space lets "Engine" and "oil 5W-30" match as "engine oil". Word
    // starts matter because "diffuser" contains "fuse", "Platform" contains "atf" and "Entire"
    // contains "tire". The fallback rows use tools, whose own default is other, so a different
    // category proves that a word matched. "AC" counts there at the start of the name but not at
    // its end.
    const InferCase cases[] = {
        // earlier rules beat later overlapping ones
        {u"BOSCH OIL FILTER + AIR FILTER"_s, u""_s, I::parts, C::engine,
         {u"Oil filter replacement"_s}},
        {u"Cabin air filter"_s, u""_s, I::parts, C::airConditioning,
         {u"Cabin air filter (pollen filter)"_s}},
        {u"Air filter"_s, u""_s, I::parts, C::engine, {u"Air filter replacement"_s}},
        {u"Turbo hose clamp"_s, u""_s, I::parts, C::engine, {u"Turbo hose / intercooler pipe"_s}},
        {u"Turbocharger"_s, u""_s, I::parts, C::engine, {u"Turbo replacement"_s}},
        {u"Radiator hose"_s, u""_s, I::parts, C::cooling, {u"Upper radiator hose"_s}},
        {u"Radiator cap"_s, u""_s, I::parts, C::cooling, {u"Radiator replacement"_s}},
        {u"Starter battery"_s, u""_s, I::parts, C::electrical, {u"Battery replacement"_s}},
        {u"A/C compressor"_s, u""_s, I::parts, C::airConditioning, {u"AC regas"_s}},
        {u"AC compressor"_s, u""_s, I::parts, C::airConditioning,
         {u"AC compressor replacement"_s}},
        {u"Brake pad set"_s, u""_s, I::wearParts, C::brakes, {}},
        {u"Winter tyre"_s, u""_s, I::wearParts, C::tires, {}},
        // whole-word keywords through the padding spaces
        {u"Map pocket"_s, u""_s, I::accessories, C::engine, {u"MAP sensor replacement"_s}},
        {u"Sensor"_s, u"MAP"_s, I::accessories, C::engine, {u"MAP sensor replacement"_s}},
        {u"Bosch MAF 0280"_s, u""_s, I::parts, C::engine, {u"MAF sensor replacement"_s}},
        {u"Roadmap holder"_s, u""_s, I::accessories, C::bodywork, {}},
        // keywords match where a word starts, never inside another word
        {u"Reed diffuser fragrance"_s, u""_s, I::fragrances, C::bodywork, {}},
        {u"Platform trolley jack"_s, u""_s, I::tools, C::other, {}},
        {u"Entire detailing kit"_s, u""_s, I::detailing, C::bodywork, {}},
        {u"Blade fuse set"_s, u""_s, I::parts, C::electrical, {u"Fuse replacement"_s}},
        {u"Fluid"_s, u"ATF-200"_s, I::fluids, C::transmission, {u"Transmission oil change"_s}},
        // the part number is searched too, also across the boundary with the name
        {u"Genuine sensor"_s, u"TPMS-433"_s, I::parts, C::tires, {u"TPMS sensor replacement"_s}},
        {u"Engine"_s, u"oil 5W-30"_s, I::fluids, C::engine, {u"Oil change"_s}},
        // fallback words, in order, on the name only
        {u"Wheel brake cleaner"_s, u""_s, I::tools, C::brakes, {}},
        {u"Oil-resistant gloves"_s, u""_s, I::tools, C::engine, {}},
        {u"Pollen screen"_s, u""_s, I::tools, C::airConditioning, {}},
        {u"AC blower resistor"_s, u""_s, I::tools, C::airConditioning, {}},
        {u"Blower resistor ac"_s, u""_s, I::tools, C::other, {}},
        {u"Kit"_s, u"brake-123"_s, I::tools, C::other, {}},
    };
    for (const InferCase &c : cases) {
        SCOPED_TRACE((c.name + u" / "_s + c.partNumber).toStdString());
        const MaintenanceInference got =
            Catalog::inferMaintenance(c.name, c.partNumber, c.itemCategory);
        // Both results are needed: for parts, engine is also the default category, so only the job
        // list shows that the "Air filter" rule fired.
        EXPECT_EQ(got.category, c.category);
        EXPECT_EQ(got.jobs, c.jobs);
    }
}

// Covers the last step of inference, reached when no rule or word matches. A category chosen this
// way comes with no jobs.
TEST(JobCatalog, InferMaintenanceFallsBackOnTheInventoryCategory)
{
    const std::pair<I, C> cases[] = {
        {I::parts, C::engine},        {I::wearParts, C::other},   {I::fluids, C::fluids},
        {I::consumables, C::other},   {I::detailing, C::bodywork}, {I::additives, C::fluids},
        {I::fragrances, C::bodywork}, {I::tools, C::other},        {I::accessories, C::bodywork},
        {I::other, C::other},
    };
    for (const auto &[item, expected] : cases) {
        // An empty name and one without keywords must behave alike, so blank input gets the
        // default instead of matching a rule by accident.
        for (const QString &name : {u""_s, u"Widget"_s}) {
            SCOPED_TRACE(rawValue(item).toStdString() + " " + name.toStdString());
            const MaintenanceInference got = Catalog::inferMaintenance(name, u""_s, item);
            EXPECT_EQ(got.category, expected);
            EXPECT_TRUE(got.jobs.isEmpty());
        }
    }
}

// A category by itself earns no tag. "Brake shoe set" is tagged brakes, while "Brake pad set"
// infers the brakes category with no job and stays untagged. "Engine" with "oil 5W-30" infers "Oil
// change", and that job carries the oil tag.
TEST(JobCatalog, TagsForItemComeOnlyFromRulesThatNameTaggedJobs)
{
    const std::tuple<QString, QString, HealthJobTags> cases[] = {
        {u"Oil filter"_s, u""_s, {T::oil}},
        {u"Engine flush additive"_s, u""_s, {T::oil}},
        {u"Engine"_s, u"oil 5W-30"_s, {T::oil}},
        {u"Brake fluid DOT 4"_s, u""_s, {T::brakes}},
        {u"Brake shoe set"_s, u""_s, {T::brakes}},
        {u"Brake pad set"_s, u""_s, {}},
        {u"Brake caliper"_s, u""_s, {}},
        {u"Oil sump plug"_s, u""_s, {}},
        {u"Timing belt kit"_s, u""_s, {}},
        {u"Front tyre"_s, u""_s, {}},
    };
    // Passing parts makes engine the default category, so the empty rows also show that this
    // default does not bring in an oil tag.
    for (const auto &[name, part, expected] : cases)
        EXPECT_EQ(Catalog::tagsForItem(name, part, I::parts), expected) << name.toStdString();
}

} // namespace
} // namespace dulvo
