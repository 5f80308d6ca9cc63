/*
 * Turns job names and part names into maintenance categories, suggested jobs and health tags,
 * working from lists written out in the code. The lookup tables are built on the first call that
 * needs them and shared unchanged from then on; the keyword rules are built the same way and
 * checked against those tables. A part is tried against the keyword rules, then against single
 * words of its name, and last placed by its inventory category, and its tags follow from the jobs
 * the rules named. Free text is split into pieces, and the pieces that name a listed job are kept.
 */
#include "Models/MaintenanceJobCatalog.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <iterator>

namespace dulvo {

using namespace Qt::StringLiterals;

namespace {

using C = MaintenanceCategory;

// Sizes the per-category array and is the bound that jobs() checks, so the category values have to
// run from 0 upwards without gaps: each is used directly as an index.
constexpr std::size_t kCategoryCount = enumCount<MaintenanceCategory>();

// One category with its job names as written in the source. It serves only while the tables are
// built, where it is flattened into the lookups of Tables.
struct CategoryJobs
{
    MaintenanceCategory category;
    QStringList names;
};

// One health tag with the jobs that count towards it. The names repeat catalog names and must
// match them apart from case, which buildTables() asserts.
struct TaggedJobs
{
    HealthJobTag tag;
    QStringList names;
};

// One keyword rule: the first keyword found in a part's search text decides the
// category and the jobs. Keywords are lower case; a space at either end belongs to
// the keyword and makes it match whole words only.
struct InferenceRule
{
    // Alternatives: one of them found is enough for the rule to apply. They are compared with
    // lower-cased text, so a capital letter in a keyword would keep it from ever matching.
    QStringList keywords;
    MaintenanceCategory category;
    // May be empty, when the keyword settles the category but not which job is meant: "lambda"
    // fits both the upstream and the downstream sensor job. The part then gets a category, no
    // suggested job and no tags.
    QStringList jobs;
};

// A word test of the fallback: the first word found in the lower-cased name decides.
struct FallbackWords
{
    // Lower case, as the name they are looked up in is lower-cased first.
    QStringList words;
    MaintenanceCategory category;
};

// The catalog in the shapes its lookups need, all filled from the same lists by buildTables() and
// constant afterwards. The accessors hand out references into it.
struct Tables
{
    // Indexed by the category's numeric value; the order within a list is kept as written.
    std::array<QStringList, kCategoryCount> jobs;
    QStringList all;
    // Keyed by the lower-cased name, so a lookup has to lower-case its key first, as categoryOf()
    // does.
    QHash<QString, MaintenanceCategory> jobToCategory;
    QHash<QString, HealthJobTags> jobTags;      // exact spelling
    QHash<QString, HealthJobTags> tagsByLower;  // lower-cased spelling
};

// Builds every lookup from the two literal lists below. Jobs are identified by their text alone,
// so renaming one here means renaming it in the tag lists and in the keyword rules too, and text
// that holds the old name is no longer recognised by parseKnownJobs().
Tables buildTables()
{
    // Every category has a list; within a list the order is the picker's order.
    const CategoryJobs lists[] = {
        {C::engine,
         {u"Oil change"_s,
          u"Oil filter replacement"_s,
          u"Air filter replacement"_s,
          u"Fuel filter replacement"_s,
          u"Timing belt replacement"_s,
          u"Timing chain replacement"_s,
          u"Water pump replacement"_s,
          u"Serpentine belt replacement"_s,
          u"Auxiliary belt replacement"_s,
          u"Belt tensioner replacement"_s,
          u"Crankshaft pulley replacement"_s,
          u"Spark plug replacement"_s,
          u"Ignition coil replacement"_s,
          u"Glow plug replacement"_s,
          u"Camshaft position sensor"_s,
          u"Crankshaft position sensor"_s,
          u"MAF sensor replacement"_s,
          u"MAP sensor replacement"_s,
          u"Lambda / O2 sensor upstream (pre-cat)"_s,
          u"Lambda / O2 sensor downstream (post-cat)"_s,
          u"Throttle body cleaning"_s,
          u"EGR valve cleaning"_s,
          u"EGR valve replacement"_s,
          u"PCV valve replacement"_s,
          u"Valve cover gasket replacement"_s,
          u"Head gasket replacement"_s,
          u"Engine mount replacement LH"_s,
          u"Engine mount replacement RH"_s,
          u"Gearbox mount replacement"_s,
          u"Front crankshaft oil seal"_s,
          u"Rear crankshaft oil seal"_s,
          u"Turbo replacement"_s,
          u"Turbo hose / intercooler pipe"_s,
          u"Intake manifold gasket"_s,
          u"Exhaust manifold gasket"_s,
          u"Front flex pipe replacement"_s,
          u"Front exhaust pipe (downpipe)"_s,
          u"Center / middle exhaust section"_s,
          u"Rear silencer / muffler replacement"_s,
          u"Exhaust mounting kit (rubbers / hangers)"_s,
          u"Exhaust clamp replacement"_s,
          u"Exhaust gasket ring / donut"_s,
          u"Catalytic converter replacement"_s,
          u"Resonator replacement"_s,
          u"Exhaust heat shield"_s,
          u"Fuel pump replacement"_s,
          u"Fuel injector replacement"_s,
          u"DPF cleaning / regeneration"_s,
          u"Engine flush"_s,
          u"Knock sensor replacement"_s,
          u"Charcoal canister replacement"_s,
          u"EVAP purge valve replacement"_s,
          u"Vacuum pump replacement"_s,
          u"Oil pump replacement"_s,
          u"Oil pan gasket replacement"_s,
          u"Timing cover gasket"_s,
          u"Injector cleaning service"_s,
          u"Fuel pressure regulator"_s,
          u"Fuel tank breather valve"_s}},
        {C::transmission,
         {u"Transmission oil change"_s,
          u"Manual clutch replacement"_s,
          u"Clutch master cylinder"_s,
          u"Clutch slave cylinder"_s,
          u"Dual mass flywheel"_s,
          u"Gear selector cable"_s,
          u"CV joint front LH"_s,
          u"CV joint front RH"_s,
          u"CV boot replacement LH"_s,
          u"CV boot replacement RH"_s,
          u"Driveshaft replacement"_s,
          u"Differential oil change"_s,
          u"Auto transmission filter"_s,
          u"Torque converter replacement"_s,
          u"Prop shaft universal joint"_s}},
        {C::cooling,
         {u"Coolant flush"_s,
          u"Coolant top-up"_s,
          u"Thermostat replacement"_s,
          u"Thermostat housing replacement"_s,
          u"Radiator replacement"_s,
          u"Radiator flush"_s,
          u"Upper radiator hose"_s,
          u"Lower radiator hose"_s,
          u"Expansion tank replacement"_s,
          u"Coolant temperature sensor"_s,
          u"Cooling fan replacement"_s,
          u"Fan clutch replacement"_s,
          u"Heater matrix replacement"_s,
          u"Blower motor replacement"_s,
          u"Blower motor resistor"_s,
          u"Heater control valve"_s}},
        {C::brakes,
         {u"Front brake pads replacement"_s,
          u"Rear brake pads replacement"_s,
          u"Front brake discs replacement"_s,
          u"Rear brake discs replacement"_s,
          u"Brake caliper front LH"_s,
          u"Brake caliper front RH"_s,
          u"Brake caliper rear LH"_s,
          u"Brake caliper rear RH"_s,
          u"Brake fluid flush"_s,
          u"Brake hose replacement"_s,
          u"Brake light switch replacement"_s,
          u"Handbrake cable adjustment"_s,
          u"Handbrake cable replacement"_s,
          u"ABS sensor front LH"_s,
          u"ABS sensor front RH"_s,
          u"ABS sensor rear LH"_s,
          u"ABS sensor rear RH"_s,
          u"Master cylinder replacement"_s,
          u"Brake booster replacement"_s,
          u"Rear brake shoes (drum)"_s,
          u"Rear wheel cylinder"_s,
          u"Brake pad wear sensor"_s,
          u"Handbrake shoes"_s}},
        {C::suspension,
         {u"Front shock absorbers replacement"_s,
          u"Rear shock absorbers replacement"_s,
          u"Front strut top mounts"_s,
          u"Rear strut top mounts"_s,
          u"Front coil springs"_s,
          u"Rear coil springs"_s,
          u"Front lower control arm LH"_s,
          u"Front lower control arm RH"_s,
          u"Control arm bushings"_s,
          u"Wheel bearing front LH"_s,
          u"Wheel bearing front RH"_s,
          u"Wheel bearing rear LH"_s,
          u"Wheel bearing rear RH"_s,
          u"Front sway bar link LH"_s,
          u"Front sway bar link RH"_s,
          u"Rear sway bar link LH"_s,
          u"Rear sway bar link RH"_s,
          u"Sway bar bushings"_s,
          u"Ball joint replacement"_s,
          u"Tie rod end LH"_s,
          u"Tie rod end RH"_s,
          u"Steering rack replacement"_s,
          u"Power steering pump"_s,
          u"Wheel alignment"_s,
          u"Camber adjustment"_s,
          u"Anti-roll bar replacement"_s,
          u"Trailing arm bushings"_s,
          u"Subframe mounts"_s,
          u"Track rod replacement"_s,
          u"Steering column replacement"_s}},
        {C::airConditioning,
         {u"AC regas"_s,
          u"AC compressor replacement"_s,
          u"AC condenser replacement"_s,
          u"AC evaporator cleaning"_s,
          u"Cabin air filter (pollen filter)"_s,
          u"AC pressure switch"_s,
          u"AC hose replacement"_s,
          u"AC expansion valve"_s}},
        {C::electrical,
         {u"Battery replacement"_s,
          u"Alternator replacement"_s,
          u"Alternator belt tensioner"_s,
          u"Starter motor replacement"_s,
          u"Fuse replacement"_s,
          u"Headlight bulb LH"_s,
          u"Headlight bulb RH"_s,
          u"Tail light bulb replacement"_s,
          u"Brake light bulb replacement"_s,
          u"Indicator bulb replacement"_s,
          u"Number plate light replacement"_s,
          u"Wiper motor front"_s,
          u"Wiper motor rear"_s,
          u"Front wiper blades"_s,
          u"Rear wiper blade"_s,
          u"Window regulator front LH"_s,
          u"Window regulator front RH"_s,
          u"Central locking actuator"_s,
          u"Key fob battery replacement"_s,
          u"Immobiliser reprogramming"_s,
          u"Horn replacement"_s,
          u"ECU diagnostic scan"_s,
          u"Front fog light bulb LH"_s,
          u"Front fog light bulb RH"_s,
          u"Rear fog light bulb"_s,
          u"Reverse light bulb"_s,
          u"Interior dome light bulb"_s,
          u"Boot / trunk light bulb"_s,
          u"DRL bulb LH"_s,
          u"DRL bulb RH"_s,
          u"Headlight adjustment"_s,
          u"Headlight assembly LH"_s,
          u"Headlight assembly RH"_s,
          u"Windscreen washer pump"_s,
          u"Windscreen washer nozzle"_s,
          u"Rear windscreen washer nozzle"_s,
          u"Speaker replacement"_s,
          u"Radio / infotainment replacement"_s,
          u"Reverse camera replacement"_s,
          u"Parking sensor replacement"_s}},
        {C::bodywork,
         {u"Paint touch-up"_s,
          u"Rust treatment"_s,
          u"Underbody sealant"_s,
          u"Wheel arch liner"_s,
          u"Front bumper repair"_s,
          u"Rear bumper repair"_s,
          u"Windscreen replacement"_s,
          u"Wing mirror LH"_s,
          u"Wing mirror RH"_s,
          u"Wing mirror glass LH"_s,
          u"Wing mirror glass RH"_s,
          u"Door lock actuator front LH"_s,
          u"Door lock actuator front RH"_s,
          u"Door lock actuator rear LH"_s,
          u"Door lock actuator rear RH"_s,
          u"Boot / tailgate lock actuator"_s,
          u"Sunroof service"_s}},
        {C::tires,
         {u"Front tires replacement"_s,
          u"Rear tires replacement"_s,
          u"All 4 tires replacement"_s,
          u"Puncture repair"_s,
          u"Tire rotation"_s,
          u"Wheel balancing"_s,
          u"TPMS sensor replacement"_s,
          u"Valve stem replacement"_s,
          u"Winter tires fitting"_s,
          u"Summer tires fitting"_s,
          u"Spare tire inspection"_s,
          u"Tire change (single)"_s,
          u"Wheel refurbishment"_s,
          u"Locking wheel nut removal"_s,
          u"Wheel nuts / bolts replacement"_s,
          u"Hub cap replacement"_s}},
        {C::fluids,
         {u"Engine oil top-up"_s,
          u"Power steering fluid change"_s,
          u"Windshield washer fluid top-up"_s,
          u"Differential oil top-up"_s,
          u"AdBlue top-up"_s,
          u"Gearbox oil top-up"_s,
          u"ATF (auto trans fluid) change"_s,
          u"Brake fluid top-up"_s,
          u"Clutch fluid top-up"_s}},
        {C::other,
         {u"MOT test"_s,
          u"Minor service"_s,
          u"Major service"_s,
          u"Full service"_s,
          u"Interim service"_s,
          u"Diagnostic check"_s,
          u"Pre-purchase inspection"_s,
          u"Recall repair"_s,
          u"Emissions test"_s,
          u"Insurance renewal"_s,
          u"Road tax renewal"_s,
          u"Warranty repair"_s,
          u"Wash and detail"_s,
          u"Interior deep clean"_s}},
    };

    // Jobs not named here carry no tag. The lists are narrower than the categories: "Brake hose
    // replacement" is in the brakes category but has no brakes tag, while "Engine oil top-up" is
    // in the fluids category and has the oil tag.
    const TaggedJobs tagged[] = {
        {HealthJobTag::oil,
         {u"Oil change"_s, u"Oil filter replacement"_s, u"Engine flush"_s,
          u"Engine oil top-up"_s}},
        {HealthJobTag::brakes,
         {u"Front brake pads replacement"_s, u"Rear brake pads replacement"_s,
          u"Front brake discs replacement"_s, u"Rear brake discs replacement"_s,
          u"Brake caliper front LH"_s, u"Brake caliper front RH"_s,
          u"Brake caliper rear LH"_s, u"Brake caliper rear RH"_s,
          u"Rear brake shoes (drum)"_s, u"Brake fluid flush"_s}},
        {HealthJobTag::tires,
         {u"Front tires replacement"_s, u"Rear tires replacement"_s,
          u"All 4 tires replacement"_s, u"Tire change (single)"_s,
          u"Winter tires fitting"_s, u"Summer tires fitting"_s}},
        {HealthJobTag::service,
         {u"MOT test"_s, u"Minor service"_s, u"Major service"_s, u"Full service"_s,
          u"Interim service"_s}},
    };

    // The order of the steps matters: the per-category lists come first, then the flat list and
    // the category map read from them, then the tags, whose assertion looks names up in that map.
    Tables t;
    // Each list is stored under its own category's index, so the lists above may stand in any
    // order. The names are assigned, not appended: a second list for the same category would
    // replace the first.
    for (const CategoryJobs &list : lists)
        t.jobs[static_cast<std::size_t>(list.category)] = list.names;
    // Walks the categories by number, so the flat list follows the enum's order and, within a
    // category, the picker's order, whatever the order of the literal lists.
    for (std::size_t i = 0; i < kCategoryCount; ++i) {
        const auto category = static_cast<MaintenanceCategory>(i);
        for (const QString &name : t.jobs[i]) {
            t.all.append(name);
            t.jobToCategory.insert(name.toLower(), category); // a later entry replaces
        }
    }
    // A job named under two tags would gather both, since the tag is inserted into the set already
    // stored for that name.
    for (const TaggedJobs &entry : tagged) {
        for (const QString &name : entry.names) {
            // Catches a tagged name that is misspelt or was renamed in the catalog. It runs only
            // in builds with assertions on; elsewhere such a name would get a tag entry that no
            // catalog job uses.
            Q_ASSERT(t.jobToCategory.contains(name.toLower()));
            // Both maps get the same tags: the exact spelling serves names that come from the
            // catalog itself, the lower-cased one serves names typed or stored in another case.
            t.jobTags[name].insert(entry.tag);
            t.tagsByLower[name.toLower()].insert(entry.tag);
        }
    }
    return t;
}

// The one way to the tables. Callers may keep references to what is inside, as the object lives
// until the program ends.
const Tables &tables()
{
    // Built on the first call; the language makes other threads that arrive meanwhile wait for it.
    // Later calls only read, so they need no lock.
    static const Tables t = buildTables();
    return t;
}

// The keyword rules in priority order.
const std::vector<InferenceRule> &inferenceRules()
{
    // The checks at the end call categoryOf(), which builds the tables if they are not there yet.
    // This works because building the tables does not use the rules; if it did, the two first-time
    // initialisations would wait on each other.
    static const std::vector<InferenceRule> rules = [] {
        // The order decides, so a narrow keyword has to stand before a wider one it overlaps.
        // "Engine oil filter" stops at rule 1 and suggests the filter, not the oil change of rule
        // 6; "cabin air filter" is taken by rule 2 before "air filter" in rule 3; "turbo hose"
        // comes before "turbo", and "radiator hose" before "radiator". A rule added at the wrong
        // place is silently shadowed or shadows others.
        std::vector<InferenceRule> r = {
            {{u"oil filter"_s}, C::engine, {u"Oil filter replacement"_s}}, // 1
            {{u"cabin filter"_s, u"cabin air filter"_s, u"pollen filter"_s}, // 2
             C::airConditioning, {u"Cabin air filter (pollen filter)"_s}},
            {{u"air filter"_s}, C::engine, {u"Air filter replacement"_s}}, // 3
            {{u"fuel filter"_s}, C::engine, {u"Fuel filter replacement"_s}}, // 4
            {{u"engine flush"_s}, C::engine, {u"Engine flush"_s}}, // 5
            {{u"engine oil"_s, u"motor oil"_s}, C::engine, {u"Oil change"_s}}, // 6
            {{u"oil sump"_s, u"sump plug"_s, u"drain plug"_s}, C::engine, {}}, // 7
            {{u"spark plug"_s}, C::engine, {u"Spark plug replacement"_s}}, // 8
            {{u"ignition coil"_s}, C::engine, {u"Ignition coil replacement"_s}}, // 9
            {{u"glow plug"_s}, C::engine, {u"Glow plug replacement"_s}}, // 10
            {{u"map sensor"_s, u" map "_s}, C::engine, {u"MAP sensor replacement"_s}}, // 11
            {{u"maf sensor"_s, u" maf "_s}, C::engine, {u"MAF sensor replacement"_s}}, // 12
            {{u"lambda"_s, u"o2 sensor"_s, u"oxygen sensor"_s}, C::engine, {}}, // 13
            {{u"knock sensor"_s}, C::engine, {u"Knock sensor replacement"_s}}, // 14
            {{u"crankshaft sensor"_s, u"crankshaft position"_s}, // 15
             C::engine, {u"Crankshaft position sensor"_s}},
            {{u"camshaft sensor"_s, u"camshaft position"_s}, // 16
             C::engine, {u"Camshaft position sensor"_s}},
            {{u"abs sensor"_s}, C::brakes, {}}, // 17
            {{u"injector cleaner"_s, u"injector cleaning"_s, u"fuel system cleaner"_s}, // 18
             C::engine, {u"Injector cleaning service"_s}},
            {{u"fuel injector"_s}, C::engine, {u"Fuel injector replacement"_s}}, // 19
            {{u"fuel pump"_s}, C::engine, {u"Fuel pump replacement"_s}}, // 20
            {{u"catalytic"_s, u"catalyst"_s}, // 21
             C::engine, {u"Catalytic converter replacement"_s}},
            {{u"flex pipe"_s, u"downpipe"_s}, C::engine, {u"Front flex pipe replacement"_s}}, // 22
            {{u"silencer"_s, u"muffler"_s}, // 23
             C::engine, {u"Rear silencer / muffler replacement"_s}},
            {{u"timing belt"_s}, C::engine, {u"Timing belt replacement"_s}}, // 24
            {{u"serpentine belt"_s, u"auxiliary belt"_s, u"aux belt"_s, u"drive belt"_s,
              u"poly-v"_s}, // 25
             C::engine, {u"Serpentine belt replacement"_s}},
            {{u"turbo hose"_s, u"intercooler"_s, u"charge air cooler"_s}, // 26
             C::engine, {u"Turbo hose / intercooler pipe"_s}},
            {{u"turbo"_s}, C::engine, {u"Turbo replacement"_s}}, // 27
            {{u"water pump"_s}, C::engine, {u"Water pump replacement"_s}}, // 28
            {{u"throttle body"_s}, C::engine, {u"Throttle body cleaning"_s}}, // 29
            {{u"egr valve"_s}, C::engine, {u"EGR valve cleaning"_s}}, // 30
            {{u"coolant"_s, u"antifreeze"_s}, C::cooling, {u"Coolant top-up"_s}}, // 31
            {{u"thermostat"_s}, C::cooling, {u"Thermostat replacement"_s}}, // 32
            {{u"radiator hose"_s}, C::cooling, {u"Upper radiator hose"_s}}, // 33
            {{u"radiator"_s}, C::cooling, {u"Radiator replacement"_s}}, // 34
            {{u"expansion tank"_s}, C::cooling, {u"Expansion tank replacement"_s}}, // 35
            {{u"brake light switch"_s}, C::brakes, {u"Brake light switch replacement"_s}}, // 36
            {{u"brake pad"_s}, C::brakes, {}}, // 37
            {{u"brake disc"_s, u"brake rotor"_s}, C::brakes, {}}, // 38
            {{u"brake caliper"_s}, C::brakes, {}}, // 39
            {{u"brake shoe"_s}, C::brakes, {u"Rear brake shoes (drum)"_s}}, // 40
            {{u"brake fluid"_s}, C::brakes, {u"Brake fluid flush"_s}}, // 41
            {{u"brake hose"_s}, C::brakes, {u"Brake hose replacement"_s}}, // 42
            {{u"handbrake"_s, u"hand brake"_s, u"parking brake"_s}, C::brakes, {}}, // 43
            {{u"tire"_s, u"tyre"_s}, C::tires, {}}, // 44
            {{u"wheel alignment"_s}, C::suspension, {u"Wheel alignment"_s}}, // 45
            {{u"wheel balancing"_s}, C::tires, {u"Wheel balancing"_s}}, // 46
            {{u"wheel bearing"_s}, C::suspension, {}}, // 47
            {{u"tpms"_s}, C::tires, {u"TPMS sensor replacement"_s}}, // 48
            {{u"shock absorber"_s, u"shocks"_s, u"strut"_s}, C::suspension, {}}, // 49
            {{u"control arm"_s}, C::suspension, {}}, // 50
            {{u"tie rod"_s}, C::suspension, {}}, // 51
            {{u"sway bar"_s, u"anti-roll"_s, u"anti roll"_s}, C::suspension, {}}, // 52
            {{u"ball joint"_s}, C::suspension, {u"Ball joint replacement"_s}}, // 53
            {{u"power steering"_s}, C::fluids, {u"Power steering fluid change"_s}}, // 54
            {{u"clutch"_s}, C::transmission, {}}, // 55
            {{u"gearbox oil"_s, u"transmission oil"_s, u"atf"_s}, // 56
             C::transmission, {u"Transmission oil change"_s}},
            {{u"cv joint"_s, u"cv boot"_s}, C::transmission, {}}, // 57
            {{u"differential"_s}, C::transmission, {u"Differential oil change"_s}}, // 58
            {{u"battery"_s}, C::electrical, {u"Battery replacement"_s}}, // 59
            {{u"alternator"_s}, C::electrical, {u"Alternator replacement"_s}}, // 60
            {{u"starter"_s}, C::electrical, {u"Starter motor replacement"_s}}, // 61
            {{u"wiper blade"_s}, C::electrical, {u"Front wiper blades"_s}}, // 62
            {{u"headlight bulb"_s, u"headlamp bulb"_s, u"h4 bulb"_s, u"h7 bulb"_s}, // 63
             C::electrical, {}},
            {{u"bulb"_s}, C::electrical, {}}, // 64
            {{u"fuse"_s}, C::electrical, {u"Fuse replacement"_s}}, // 65
            {{u"r-134"_s, u"r134"_s, u"refrigerant"_s, u"aircon"_s, u"air-con"_s,
              u"air con"_s, u"a/c "_s, u"ac regas"_s, u"ac gas"_s}, // 66
             C::airConditioning, {u"AC regas"_s}},
            {{u"ac compressor"_s}, C::airConditioning, {u"AC compressor replacement"_s}}, // 67
            {{u"ac condenser"_s}, C::airConditioning, {u"AC condenser replacement"_s}}, // 68
            {{u"odor"_s, u"odour"_s, u"fragrance"_s, u"air freshener"_s, u"perfume"_s}, // 69
             C::bodywork, {}},
            {{u"polish"_s, u"wax"_s, u"detail spray"_s, u"clay bar"_s}, C::bodywork, {}}, // 70
            {{u"aerial"_s, u"antenna"_s}, C::bodywork, {}}, // 71
            {{u"wing mirror"_s, u"side mirror"_s}, C::bodywork, {}}, // 72
        };
        // A rule names only catalog jobs of its own category.
        for (const InferenceRule &rule : r)
            for (const QString &job : rule.jobs)
                Q_ASSERT(MaintenanceJobCatalog::categoryOf(job) == rule.category);
        // The assertions just above also catch a job that the catalog does not know: categoryOf()
        // then gives no value, which compares unequal to any category.
        return r;
    }();
    return rules;
}

// Single words for names that no keyword rule took. They give a category only, never a job, as one
// word says too little about the work.
const std::vector<FallbackWords> &fallbackWords()
{
    // The order of the list decides, not the order of words in the name: "Wheel brake cleaner" is
    // tested for "brake" first and goes to brakes, although "wheel" stands earlier in it.
    static const std::vector<FallbackWords> words = {
        {{u"brake"_s}, C::brakes},
        {{u"tire"_s, u"tyre"_s, u"wheel"_s}, C::tires},
        {{u"oil"_s, u"filter"_s, u"spark"_s, u"belt"_s, u"plug"_s, u"injector"_s, u"coil"_s},
         C::engine},
        {{u"coolant"_s, u"radiator"_s, u"thermostat"_s}, C::cooling},
        {{u"suspension"_s, u"shock"_s, u"strut"_s, u"bushing"_s}, C::suspension},
        {{u"clutch"_s, u"transmission"_s, u"gearbox"_s}, C::transmission},
        {{u"bulb"_s, u"battery"_s, u"alternator"_s, u"wiper"_s}, C::electrical},
        {{u"ac "_s, u"pollen"_s}, C::airConditioning},
    };
    return words;
}

// The category of a part that no word of its name places, by its inventory category.
constexpr MaintenanceCategory kByInventoryCategory[] = {
    C::engine,    // parts
    C::other,     // wearParts
    C::fluids,    // fluids
    C::other,     // consumables
    C::bodywork,  // detailing
    C::fluids,    // additives
    C::bodywork,  // fragrances
    C::other,     // tools
    C::bodywork,  // accessories
    C::other,     // other
};
// Checks the number of entries, not their order. The table is indexed by the inventory category's
// value, so a value inserted in the middle of that enum needs its entry inserted at the same place
// here.
static_assert(std::size(kByInventoryCategory) == enumCount<InventoryCategory>());

// Whether `text` holds `keyword` where a word starts: at the very beginning or
// after a character that is neither a letter nor a digit (a keyword that opens
// with a space brings its own boundary). "fuse" is not found in "diffuser",
// nor "atf" in "platform"; "atf" is in "atf-200".
bool containsAtWordStart(const QString &text, const QString &keyword)
{
    // An empty keyword would be found at position 0 of any text, and front() needs at least one
    // character.
    if (keyword.isEmpty())
        return false;
    // True for " map " and " maf ", whose first space is already the boundary. Asking for another
    // boundary before that space would reject "bosch map sensor", where a letter stands before it.
    const bool ownBoundary = !keyword.front().isLetterOrNumber();
    // A hit inside a word does not end the search, it moves on by one character. In "diffuser
    // fuse" the hit at 3 follows an "f" and is passed over; the one at 9 follows a space and
    // counts. Nothing is asked of the end of the keyword, so "bulb" also finds "bulbs".
    for (qsizetype at = text.indexOf(keyword); at >= 0; at = text.indexOf(keyword, at + 1))
        if (ownBoundary || at == 0 || !text.at(at - 1).isLetterOrNumber())
            return true;
    return false;
}

// The last resort of inferMaintenance(). Only the name is searched here, not the part number, and
// it comes without padding spaces. A name that holds none of the words is placed by its inventory
// category, which must be a real enum value because it indexes the table directly.
MaintenanceCategory fallbackCategory(const QString &lowerName, InventoryCategory itemCategory)
{
    for (const FallbackWords &test : fallbackWords())
        for (const QString &word : test.words)
            if (containsAtWordStart(lowerName, word))
                return test.category;
    return kByInventoryCategory[static_cast<std::size_t>(itemCategory)];
}

// Tabs and the Unicode space separators, which include the no-break space that pasted text can
// bring. Line breaks are not among them: parseKnownJobs() has already cut the text there.
bool isTrimmable(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Returns a narrower view of the same characters and copies nothing, so the text behind it has to
// outlive the result. A piece made of spaces alone comes back empty.
QStringView trimSpaces(QStringView s)
{
    while (!s.isEmpty() && isTrimmable(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isTrimmable(s.back()))
        s.chop(1);
    return s;
}

// A separator is a whole user-perceived character: a ';' that carries a combining
// mark is text, not a separator.
bool isSeparator(QStringView cluster)
{
    return cluster == u"\n" || cluster == u"\r" || cluster == u"\r\n" || cluster == u";";
}

} // namespace

// The names in picker order. A value outside the enum, such as one cast from a stored number,
// gives an empty list and not an access past the array.
const QStringList &MaintenanceJobCatalog::jobs(MaintenanceCategory category)
{
    // A negative value turns into a very large unsigned one, so the single upper bound below
    // covers both ends.
    const auto i = static_cast<std::size_t>(category);
    // Static, because the function returns a reference and a local list would be gone by the time
    // the caller reads it.
    static const QStringList none;
    return i < kCategoryCount ? tables().jobs[i] : none;
}

// Grouped by category in the enum's order, not sorted by name.
const QStringList &MaintenanceJobCatalog::all()
{
    return tables().all;
}

// The keys are lower case: looking up "Oil change" as displayed finds nothing. categoryOf() does
// the conversion itself.
const QHash<QString, MaintenanceCategory> &MaintenanceJobCatalog::jobToCategory()
{
    return tables().jobToCategory;
}

// Ignores case but not surrounding spaces: "OIL CHANGE" gives the engine category, " Oil change"
// gives no value. Text that may carry spaces goes through parseKnownJobs() first, which trims it.
std::optional<MaintenanceCategory> MaintenanceJobCatalog::categoryOf(const QString &job)
{
    const auto &map = tables().jobToCategory;
    const auto it = map.constFind(job.toLower());
    if (it == map.cend())
        return std::nullopt;
    return *it;
}

// The keys are the exact catalog spelling, and jobs without a tag are absent. For names in another
// case, tagsForJob() is the one to use.
const QHash<QString, HealthJobTags> &MaintenanceJobCatalog::jobTags()
{
    return tables().jobTags;
}

// An unknown job and a known job without tags both give an empty set, so the result cannot tell
// the two apart.
HealthJobTags MaintenanceJobCatalog::tagsForJob(const QString &job)
{
    return tables().tagsByLower.value(job.toLower());
}

// Splits at line breaks and semicolons, trims each piece and keeps known jobs in the order they
// appear. "Oil change; towing\r\nEngine flush;" gives "Oil change" and "Engine flush". Commas do
// not separate. A catalog name must therefore hold no semicolon or line break and have no space at
// its ends, or it could not be found here.
QStringList MaintenanceJobCatalog::parseKnownJobs(const QString &text)
{
    const auto &known = tables().jobToCategory;
    QStringList result;
    QSet<QString> kept;

    // Handles the text from `from` up to but not including `to`. Empty pieces, as between two
    // semicolons in a row or after a closing one, are dropped.
    auto takePiece = [&](qsizetype from, qsizetype to) {
        const QStringView piece = trimSpaces(QStringView(text).sliced(from, to - from));
        if (piece.isEmpty())
            return;
        QString name = piece.toString();
        // The catalog lookup ignores case, the duplicate test does not. The piece keeps the
        // spelling it came with, so "Oil change" and "oil change" in one text are both returned,
        // while a second "Oil change" is left out.
        if (!known.contains(name.toLower()) || kept.contains(name))
            return;
        kept.insert(name);
        result.append(std::move(name));
    };

    // Steps by user-perceived characters, so that "\r\n" arrives as one separator and a semicolon
    // with a combining mark arrives together with its mark.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pieceStart = 0;
    qsizetype clusterStart = 0;
    // At the end of the text the finder returns -1, which is not above clusterStart, so the loop
    // stops. With empty text it stops before the first round.
    for (qsizetype clusterEnd = finder.toNextBoundary(); clusterEnd > clusterStart;
         clusterEnd = finder.toNextBoundary()) {
        if (isSeparator(QStringView(text).sliced(clusterStart, clusterEnd - clusterStart))) {
            takePiece(pieceStart, clusterStart);
            // The next piece starts after the whole separator, so both characters of a "\r\n" are
            // skipped.
            pieceStart = clusterEnd;
        }
        clusterStart = clusterEnd;
    }
    // The last piece has no separator after it. Without this call, text holding a single job name
    // would give nothing.
    takePiece(pieceStart, text.size());
    return result;
}

// Each category once, in the order in which the jobs first reach it; names the catalog does not
// know are skipped. "Oil change", "Coolant flush", "Engine flush" give engine, then cooling.
std::vector<MaintenanceCategory> MaintenanceJobCatalog::categories(const QStringList &jobs)
{
    std::vector<MaintenanceCategory> result;
    for (const QString &job : jobs) {
        const auto category = categoryOf(job);
        if (category && std::find(result.begin(), result.end(), *category) == result.end())
            result.push_back(*category);
    }
    return result;
}

MaintenanceInference MaintenanceJobCatalog::inferMaintenance(const QString &name,
                                                             const QString &partNumber,
                                                             InventoryCategory itemCategory)
{
    // The padding spaces let a whole-word keyword such as " map " match at either end
    // of the name or the part number; a keyword may also span the two. A keyword
    // matches only where a word starts.
    const QString lowerName = name.toLower();
    // With the name "MAP" and no part number this becomes " map  ", in which " map " is found; the
    // unpadded name would not match. The spaces also let a keyword that ends in one, such as "a/c
    // ", match at the end of the name.
    const QString search = u' ' + lowerName + u' ' + partNumber.toLower() + u' ';
    // The first rule with a matching keyword ends the search, even if a later rule has a longer
    // match. "Engine oil 5W-30" stops at rule 6 with engine and "Oil change"; "Brake cleaner"
    // matches no rule and is placed in brakes by the fallback, without a job.
    for (const InferenceRule &rule : inferenceRules())
        for (const QString &keyword : rule.keywords)
            if (containsAtWordStart(search, keyword))
                return {rule.category, rule.jobs};
    return {fallbackCategory(lowerName, itemCategory), {}};
}

// A part has no tags of its own; it takes those of the jobs inferred for it. "Engine oil" leads to
// "Oil change" and so to the oil tag. "Brake pads" matches a rule that names no job, so it gets no
// tag although its category is brakes.
HealthJobTags MaintenanceJobCatalog::tagsForItem(const QString &name, const QString &partNumber,
                                                 InventoryCategory category)
{
    HealthJobTags tags;
    // The exact-spelling map is enough here, as the rules are written with the catalog's own
    // spelling. A job named in a rule in another case would pass the rules' assertion but find no
    // tags here.
    const auto &jobTags = tables().jobTags;
    // The loop refers to a member of the returned temporary, which keeps the whole temporary alive
    // until the loop ends.
    for (const QString &job : inferMaintenance(name, partNumber, category).jobs)
        tags |= jobTags.value(job);
    return tags;
}

} // namespace dulvo
