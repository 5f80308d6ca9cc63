// Preferences, the garage record and its stored list, navigation state.

#include "Platform/DefaultsStore.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Settings/AppState.h"
#include "Services/Settings/DetailTab.h"
#include "Services/Garages/Garage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Readable failure messages for texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace dulvo;

namespace {

// The eight keys that once described a single garage. The migration tests fill all of them first
// and then check that they are all gone, or all still there, so a key missing here would go
// unchecked.
const QStringList kLegacyKeys{
    "settings.garage.name",     "settings.garage.street", "settings.garage.borough",
    "settings.garage.city",     "settings.garage.postCode", "settings.garage.phone",
    "settings.garage.email",    "settings.garage.website",
};

// Fixture around one preferences file in a temporary directory. Tests write through store or an
// AppSettings on it, then call reopen() to see what a later run would read from the same file.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("defaults.json");
        reopen();
    }
    // The standard path is static and outlives the fixture. Some tests point it into dir, which is
    // about to be removed, so it is replaced here before the next test runs.
    void TearDown() override { DefaultsStore::setStandardPath(QString()); }

    // A fresh store on the same file, as the next run of the program sees it.
    DefaultsStore &reopen()
    {
        // The new store is built before the old one is destroyed, so it sees only what was already
        // written to the file. References to the old store, including the one inside an
        // AppSettings, end here and must not be used afterwards.
        store = std::make_unique<DefaultsStore>(path);
        return *store;
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<DefaultsStore> store;
};

// Text that is not a JSON object, such as an array, becomes an empty object here, so fromJson then
// rejects it for its missing id.
std::optional<Garage> garageFrom(const char *json)
{
    return Garage::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

// --- Preferences -----------------------------------------------------------

TEST_F(SettingsTest, EmptyStoreGivesDefaultsAndWritesNothing)
{
    AppSettings s(*store);
    EXPECT_EQ(s.defaultCurrency(), "GBP");
    EXPECT_EQ(s.defaultMileageUnit(), MileageUnit::miles);
    EXPECT_EQ(s.defaultFuelType(), FuelType::petrol);
    EXPECT_EQ(s.defaultInventoryUnit(), InventoryUnit::piece);
    EXPECT_EQ(s.startupTab(), DetailTab::dashboard);
    EXPECT_TRUE(s.showSplashAtLaunch());
    EXPECT_TRUE(s.showEstimatedMileageBadge());
    EXPECT_TRUE(s.fuelMileageInterpolationEnabled());
    EXPECT_TRUE(s.automaticUpdateChecks());
    EXPECT_TRUE(s.garages().isEmpty());
    // Neither building AppSettings nor reading it creates the file; the defaults come from the
    // getters' fallback and are not stored.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(AppSettings::currencyCodes(), QStringList({"GBP", "EUR", "USD"}));
}

TEST_F(SettingsTest, StoredTextsAreReadExactly)
{
    using Read = std::function<QString(const AppSettings &)>;
    // Each reader turns one preference into its raw text, so a single table can cover the currency
    // and the four enums.
    const Read currency = [](const AppSettings &s) { return s.defaultCurrency(); };
    const Read unit = [](const AppSettings &s) { return rawValue(s.defaultMileageUnit()); };
    const Read fuel = [](const AppSettings &s) { return rawValue(s.defaultFuelType()); };
    const Read inv = [](const AppSettings &s) { return rawValue(s.defaultInventoryUnit()); };
    const Read tab = [](const AppSettings &s) { return rawValue(s.startupTab()); };
    // Matching is exact and case-sensitive, and anything else falls back to that preference's
    // default. For example "EUR" reads as EUR but "usd" as GBP, and "litre" is not "liter", so it
    // gives piece. An empty text is treated like any other unknown one.
    const struct {
        const char *key;
        const char *stored;
        Read read;
        const char *expected;
    } cases[] = {
        {"settings.defaultCurrency", "EUR", currency, "EUR"},
        {"settings.defaultCurrency", "USD", currency, "USD"},
        {"settings.defaultCurrency", "usd", currency, "GBP"},
        {"settings.defaultCurrency", "CHF", currency, "GBP"},
        {"settings.defaultMileageUnit", "kilometers", unit, "kilometers"},
        {"settings.defaultMileageUnit", "Kilometers", unit, "miles"},
        {"settings.defaultMileageUnit", "km", unit, "miles"},
        {"settings.defaultFuelType", "diesel", fuel, "diesel"},
        {"settings.defaultFuelType", "Diesel", fuel, "petrol"},
        {"settings.defaultInventoryUnit", "liter", inv, "liter"},
        {"settings.defaultInventoryUnit", "litre", inv, "piece"},
        {"settings.startupTab", "planning", tab, "planning"},
        {"settings.startupTab", "settings", tab, "dashboard"},
        {"settings.startupTab", "Dashboard", tab, "dashboard"},
        {"settings.startupTab", "", tab, "dashboard"},
    };
    for (const auto &c : cases) {
        DefaultsStore &d = reopen();
        d.setString(c.key, c.stored);
        AppSettings s(d);
        EXPECT_EQ(c.read(s), c.expected) << c.key << " = " << c.stored;
        // Even where the fallback is used the stored text stays: "usd" reads as GBP but is still
        // "usd" in the store.
        EXPECT_EQ(d.string(c.key), QString(c.stored)) << "reading never rewrites";
        // All cases share one file, so a key left behind would still be there in the next one.
        d.remove(c.key);
    }
    // A currency of the wrong type is no currency.
    reopen().setInteger("settings.defaultCurrency", 1);
    // This static reader takes the store directly, without an AppSettings object, and must apply
    // the same fallback.
    EXPECT_EQ(AppSettings::storedDefaultCurrency(*store), "GBP");
}

TEST_F(SettingsTest, OnlyAStoredBoolTurnsASwitchOff)
{
    using Read = bool (AppSettings::*)() const;
    // Every switch defaults to true, so only a false result shows that a stored value was
    // honoured.
    const std::pair<const char *, Read> switches[] = {
        {"settings.showSplashAtLaunch", &AppSettings::showSplashAtLaunch},
        {"settings.showEstimatedMileageBadge", &AppSettings::showEstimatedMileageBadge},
        {"settings.fuelMileageInterpolationEnabled", &AppSettings::fuelMileageInterpolationEnabled},
        {"settings.automaticUpdateChecks", &AppSettings::automaticUpdateChecks},
    };
    // The type decides, not the look of the value. A text "NO" or "false" and the integer 0 all
    // leave the switch on; only the stored bool false turns it off.
    const std::pair<std::function<void(DefaultsStore &, const QString &)>, bool> values[] = {
        {[](DefaultsStore &d, const QString &k) { d.setBool(k, false); }, false},
        {[](DefaultsStore &d, const QString &k) { d.setBool(k, true); }, true},
        {[](DefaultsStore &d, const QString &k) { d.setString(k, "NO"); }, true},
        {[](DefaultsStore &d, const QString &k) { d.setString(k, "false"); }, true},
        {[](DefaultsStore &d, const QString &k) { d.setInteger(k, 0); }, true},
    };
    for (const auto &[key, read] : switches) {
        for (const auto &[write, expected] : values) {
            DefaultsStore &d = reopen();
            write(d, key);
            // The getter is called through its member pointer on a temporary AppSettings, so the
            // value is read from the store anew for each pair.
            EXPECT_EQ((AppSettings(d).*read)(), expected) << key;
            // The splash switch also has a static reader that takes no store. It goes through the
            // standard path, so that path is pointed at the file just written and must give the
            // same answer.
            if (QLatin1StringView(key) == SettingsKey::showSplashAtLaunch) {
                DefaultsStore::setStandardPath(path);
                EXPECT_EQ(AppSettings::currentShowSplashAtLaunch(), expected);
            }
            // Removed so that the next writer starts from a missing key in the shared file.
            d.remove(key);
        }
    }
}

TEST_F(SettingsTest, EveryAssignmentWritesThroughAtOnce)
{
    {
        // The inner scope ends this object before reopen() replaces the store it refers to.
        AppSettings s(*store);
        QSignalSpy changed(&s, &AppSettings::settingsChanged);
        s.setDefaultCurrency("USD");
        s.setDefaultMileageUnit(MileageUnit::kilometers);
        s.setDefaultFuelType(FuelType::lpg);
        s.setDefaultInventoryUnit(InventoryUnit::pack);
        s.setStartupTab(DetailTab::diagnostics);
        s.setShowSplashAtLaunch(false);
        s.setShowEstimatedMileageBadge(false);
        s.setFuelMileageInterpolationEnabled(false);
        s.setAutomaticUpdateChecks(false);
        Garage g;
        g.name = "Mill Lane Motors";
        s.setGarages({g});
        // Nine preferences and the garage list make ten assignments, each signalling once with its
        // key as the argument. Index 4 is therefore the fifth call, the start-up tab, and index 9
        // the list.
        ASSERT_EQ(changed.count(), 10);
        EXPECT_EQ(changed.at(4).at(0).toString(), "settings.startupTab");
        EXPECT_EQ(changed.at(9).at(0).toString(), "settings.garages");
    }
    // Read by a second store while the first still exists, so the values must have reached the
    // file at each assignment and not when the store is closed.
    AppSettings back(reopen());
    EXPECT_EQ(back.defaultCurrency(), "USD");
    EXPECT_EQ(back.defaultMileageUnit(), MileageUnit::kilometers);
    EXPECT_EQ(back.defaultFuelType(), FuelType::lpg);
    EXPECT_EQ(back.defaultInventoryUnit(), InventoryUnit::pack);
    EXPECT_EQ(back.startupTab(), DetailTab::diagnostics);
    EXPECT_FALSE(back.showSplashAtLaunch());
    EXPECT_FALSE(back.showEstimatedMileageBadge());
    EXPECT_FALSE(back.fuelMileageInterpolationEnabled());
    EXPECT_FALSE(back.automaticUpdateChecks());
    ASSERT_EQ(back.garages().size(), 1);
    EXPECT_EQ(back.garages().first().name, "Mill Lane Motors");
    // The type matters as much as the value: a switch stored as anything but a bool would read as
    // on again. The garage list is stored as data, the form the loader expects.
    EXPECT_EQ(store->typeOf("settings.showSplashAtLaunch"), DefaultsStore::Type::Bool);
    EXPECT_EQ(store->typeOf("settings.garages"), DefaultsStore::Type::Data);
}

TEST_F(SettingsTest, AnUnchangedValueIsWrittenAgain)
{
    AppSettings s(*store);
    // The spy watches the store and not the settings object, so it counts real writes.
    QSignalSpy writes(store.get(), &DefaultsStore::valueChanged);
    // Both values equal the defaults of an empty store. They are written all the same, so a choice
    // that happens to match the default is recorded as one.
    s.setStartupTab(DetailTab::dashboard);
    s.setShowSplashAtLaunch(true);
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(store->string("settings.startupTab"), "dashboard");
}

TEST_F(SettingsTest, AnUnofferedCurrencyIsKeptUntilTheNextStart)
{
    AppSettings s(*store);
    // The setter takes any text and the getter returns it for as long as the object lives. The
    // list of offered currencies is applied when the settings are next loaded: "JPY" is in the
    // file, yet a new AppSettings gives GBP.
    s.setDefaultCurrency("JPY");
    EXPECT_EQ(s.defaultCurrency(), "JPY");
    EXPECT_EQ(reopen().string("settings.defaultCurrency"), "JPY");
    EXPECT_EQ(AppSettings(*store).defaultCurrency(), "GBP");
}

TEST_F(SettingsTest, ResetAndPresetsTouchOnlyTheirPreferences)
{
    AppSettings s(*store);
    Garage g;
    // These values differ from the defaults, so a preset or a reset that touched one of them would
    // show.
    s.setGarages({g});
    s.setStartupTab(DetailTab::fuel);
    s.setShowEstimatedMileageBadge(false);
    s.setDefaultFuelType(FuelType::diesel);

    // The preset sets currency, mileage unit, fuel type and inventory unit. Diesel goes back to
    // petrol, while the fuel tab and the hidden badge stay as they were.
    s.useItalyEuropeDefaults();
    EXPECT_EQ(s.defaultCurrency(), "EUR");
    EXPECT_EQ(s.defaultMileageUnit(), MileageUnit::kilometers);
    EXPECT_EQ(s.defaultFuelType(), FuelType::petrol);
    EXPECT_EQ(s.defaultInventoryUnit(), InventoryUnit::liter);
    EXPECT_EQ(s.startupTab(), DetailTab::fuel);
    EXPECT_FALSE(s.showEstimatedMileageBadge());

    s.useUKDefaults();
    EXPECT_EQ(s.defaultCurrency(), "GBP");
    EXPECT_EQ(s.defaultMileageUnit(), MileageUnit::miles);
    EXPECT_EQ(s.defaultInventoryUnit(), InventoryUnit::piece);
    EXPECT_EQ(s.startupTab(), DetailTab::fuel);

    // Applied again so that reset() has something to undo: EUR, kilometers and liter must return
    // to GBP, miles and piece. Right after the UK preset those three would already be at their
    // defaults.
    s.useItalyEuropeDefaults();
    s.reset();
    AppSettings back(reopen());
    EXPECT_EQ(back.defaultCurrency(), "GBP");
    EXPECT_EQ(back.defaultMileageUnit(), MileageUnit::miles);
    EXPECT_EQ(back.defaultInventoryUnit(), InventoryUnit::piece);
    EXPECT_EQ(back.startupTab(), DetailTab::dashboard);
    EXPECT_TRUE(back.showEstimatedMileageBadge());
    // Nothing above assigns this switch by name, yet the store holds true. The default has been
    // written out, not left to the fallback for a missing key.
    EXPECT_EQ(store->boolValue("settings.automaticUpdateChecks"), true);
    // Garages are records and not preferences, so reset() leaves the list alone. The comparison
    // includes the identifier, so a rebuilt garage would not pass.
    EXPECT_EQ(back.garages(), QList<Garage>{g});
}

// --- The old single-garage keys ---------------------------------------------

TEST_F(SettingsTest, LegacyGarageKeysBecomeTheListOnce)
{
    // One field that is not empty is enough to migrate. The test is for emptiness and not for
    // blank text, so a single space makes a garage and is kept as its name.
    const struct {
        const char *name;
        const char *city;
    } cases[] = {
        {"", "Eastbridge"}, // only the city
        {" ", ""},          // a name of one space counts
    };
    for (const auto &c : cases) {
        // A directory per case: the list written by the first migration would otherwise stop the
        // second.
        QTemporaryDir fresh;
        DefaultsStore d(fresh.filePath("d.json"));
        // All eight keys are present, most of them empty, so the check further down proves that
        // empty ones are removed as well.
        for (const QString &k : kLegacyKeys)
            d.setString(k, "");
        d.setString("settings.garage.name", c.name);
        d.setString("settings.garage.city", c.city);

        AppSettings s(d);
        ASSERT_EQ(s.garages().size(), 1) << c.name << c.city;
        const Garage &g = s.garages().first();
        EXPECT_EQ(g.name, c.name);
        EXPECT_EQ(g.city, c.city);
        EXPECT_TRUE(g.street.isEmpty() && g.website.isEmpty() && g.services.isEmpty());
        // The old keys carried no identifier, so the migration has to give the garage one.
        EXPECT_FALSE(g.id.isNull());
        for (const QString &k : kLegacyKeys)
            EXPECT_FALSE(d.contains(k)) << k.toStdString();

        DefaultsStore again(fresh.filePath("d.json"));
        // A garage gets a new identifier whenever it is created. Equality here therefore proves
        // that the second load read the stored list and did not migrate again.
        EXPECT_EQ(AppSettings(again).garages(), s.garages()) << "stored, same identifier";
    }
}

TEST_F(SettingsTest, LegacyKeysAreLeftAloneWhenNothingIsMigrated)
{
    // All eight present but empty.
    for (const QString &k : kLegacyKeys)
        store->setString(k, "");
    // With nothing but empty texts there is no garage to make, so the old keys stay and no list is
    // written. Removing them or storing an empty list would be a change made by merely reading.
    EXPECT_TRUE(AppSettings(*store).garages().isEmpty());
    for (const QString &k : kLegacyKeys)
        EXPECT_TRUE(store->contains(k)) << k.toStdString();
    EXPECT_FALSE(store->contains("settings.garages"));

    // A readable list wins; the old keys stay untouched.
    store->setString("settings.garage.name", "Old Garage");
    Garage listed;
    listed.name = "Listed";
    // The old name is set as well, so a migration that ignored the list would either replace the
    // listed garage or remove the old key.
    store->setData("settings.garages", encodeGarages({listed}));
    EXPECT_EQ(AppSettings(*store).garages(), QList<Garage>{listed});
    EXPECT_EQ(store->string("settings.garage.name"), "Old Garage");

    // So does a readable empty list.
    store->setData("settings.garages", "[]");
    // An empty list that can be read still counts as a list. If it were treated as missing, a user
    // who had removed every garage would get the old one back at the next start.
    EXPECT_TRUE(AppSettings(*store).garages().isEmpty());
    EXPECT_EQ(store->string("settings.garage.name"), "Old Garage");
}

// --- A stored list that cannot be read in full -------------------------------

TEST_F(SettingsTest, UnreadableGaragesAreKeptAsideAsStoredOncePerIncident)
{
    Garage a, b;
    a.name = "A";
    b.name = "B";
    const QByteArray aJson = QJsonDocument(a.toJson()).toJson(QJsonDocument::Compact);
    // Two good garages around an element without an id. Keeping both a and b shows that reading
    // goes on past the bad element, not just up to it.
    const QByteArray partial = "[" + aJson + ",{\"name\":\"no id\"},"
                               + QJsonDocument(b.toJson()).toJson(QJsonDocument::Compact) + "]";
    // Builds an entry as the preferences file holds it, an object with a type and a value. The
    // value is passed as JSON text, so a string must bring its own quotes.
    const auto typed = [](const char *type, const QByteArray &value) {
        return "{\"type\": \"" + QByteArray(type) + "\", \"value\": " + value + "}";
    };
    // A good entry has the type data and a base64 text that decodes to a JSON array of garages.
    // Each row breaks this at another level: inside one element, in the decoded content, in the
    // encoding, in the type, or by having no wrapper at all. What is kept aside is the value
    // without its wrapper, still encoded where it was encoded.
    const struct {
        const char *name;
        QByteArray entry;     // "settings.garages" as the preferences file holds it
        QByteArray keptAside; // the JSON text put in a file of its own
        bool legacyName;
        QList<Garage> expected;
    } cases[] = {
        {"an element that is no garage", typed("data", '"' + partial.toBase64() + '"'),
         '"' + partial.toBase64() + '"', true, {a, b}}, // the readable ones stay; old keys not consulted
        {"data that is no JSON", typed("data", "\"bm90IGpzb24=\""), "\"bm90IGpzb24=\"", false, {}},
        {"data that is no array", typed("data", "\"eyJpZCI6MX0=\""), "\"eyJpZCI6MX0=\"", false, {}},
        {"data holding the array itself", typed("data", "[" + aJson + "]"), "[" + aJson + "]", false, {}},
        {"an array entry", typed("array", "[" + aJson + "]"), "[" + aJson + "]", false, {}},
        {"text", typed("text", "\"Kwik Fit, High Street\""), "\"Kwik Fit, High Street\"", false, {}},
        {"a bare array", "[" + aJson + "]", "[" + aJson + "]", false, {}},
    };
    for (const auto &c : cases) {
        QTemporaryDir fresh;
        const QString file = fresh.filePath("d.json");
        // Writes the file directly, because several of these shapes could not be produced through
        // setData. QFile closes at the end of the lambda, so the content is complete before a
        // store opens it.
        const auto writePreferences = [&] {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Each branch also closes the outer object. The longer one adds the old name first,
            // which ends in two braces: one for its own entry and one for the file.
            f.write("{\"settings.garages\": " + c.entry
                    + (c.legacyName ? ", \"settings.garage.name\": {\"type\": \"text\", \"value\": \"Old\"}}" : "}"));
        };
        const auto keptFiles = [&] {
            return QDir(fresh.path()).entryList({"garages.unreadable-*.json"}, QDir::Files, QDir::Name);
        };
        // A file that cannot be opened gives empty bytes, which match none of the expected copies,
        // so the comparison fails with the case's name.
        const auto contents = [&](const QString &name) {
            QFile f(fresh.filePath(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        writePreferences();
        QString firstCopy;
        {
            DefaultsStore d(file);
            AppSettings s(d);
            // Remembered to show that the second incident is reported under another file name.
            firstCopy = s.garagesKeptAside();
            EXPECT_EQ(s.garages(), c.expected) << c.name;
            ASSERT_EQ(keptFiles().size(), 1) << c.name;
            EXPECT_EQ(s.garagesKeptAside(), fresh.filePath(keptFiles().first())) << c.name;
            EXPECT_EQ(contents(keptFiles().first()), c.keptAside) << c.name;
            EXPECT_FALSE(s.garagesUnsafe()) << c.name;
            // Only the first row has the old name. It must still be there, because a list with
            // some readable garages counts as a list; a migration would have removed the key.
            EXPECT_EQ(d.contains("settings.garage.name"), c.legacyName) << c.name;
        }
        {
            // The readable garages took the place of what was kept: the next
            // start reads them and has nothing to report.
            DefaultsStore d(file);
            AppSettings s(d);
            EXPECT_EQ(s.garages(), c.expected) << c.name;
            EXPECT_TRUE(s.garagesKeptAside().isEmpty()) << c.name;
            // Still one copy: loading the repaired list makes no further one.
            EXPECT_EQ(keptFiles().size(), 1) << c.name;
            Garage added;
            added.name = "Added";
            s.setGarages(s.garages() + QList<Garage>{added});
            // Read through another store on the same file, so a later edit is shown to be stored
            // normally after an incident.
            EXPECT_EQ(DefaultsStore(file).data("settings.garages"), encodeGarages(s.garages())) << c.name;
        }
        // A second incident gets a copy of its own; the first stays as it was.
        writePreferences();
        // The broken entry is back in the file, and this load must detect it again. Both copies
        // hold the same bytes, so they are told apart by name alone.
        DefaultsStore d(file);
        AppSettings s(d);
        ASSERT_EQ(keptFiles().size(), 2) << c.name;
        for (const QString &name : keptFiles())
            EXPECT_EQ(contents(name), c.keptAside) << c.name;
        EXPECT_FALSE(s.garagesKeptAside().isEmpty()) << c.name;
        EXPECT_NE(s.garagesKeptAside(), firstCopy) << c.name;
    }
}

TEST_F(SettingsTest, MigratingOverAnUnreadableListKeepsItsJson)
{
    // The JSON is well formed, but "x" is no identifier, so no garage can be read from it. That is
    // the difference from a partly readable list: here the old keys are consulted, and the phone
    // number alone makes a garage.
    store->setData("settings.garages", "[{\"id\":\"x\"}]");
    store->setString("settings.garage.phone", "01234 567890");
    AppSettings s(*store);
    ASSERT_EQ(s.garages().size(), 1);
    EXPECT_EQ(s.garages().first().phone, "01234 567890");
    QFile kept(s.garagesKeptAside());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy is the value as the preferences file held it, a quoted base64 string, and not the
    // decoded array.
    EXPECT_EQ(kept.readAll(), "\"" + QByteArray("[{\"id\":\"x\"}]").toBase64() + "\"");
    // The migrated garage has taken the place of the unreadable value in the store, under the same
    // identifier as in memory. The old phone key can therefore go without losing anything.
    EXPECT_EQ(decodeGarages(*store->data("settings.garages")).garages, s.garages());
    EXPECT_FALSE(store->contains("settings.garage.phone"));
}

// --- Garage -------------------------------------------------------------------

TEST(GarageTest, WritesAllTenKeysWithAnUpperCaseId)
{
    Garage g;
    // Given in lower case, so the upper-case text expected below must come from toJson.
    g.id = QUuid::fromString(QStringLiteral("0f8e5d2a-1b3c-4d5e-9f70-abcdefabcdef"));
    g.name = "Mill Lane Motors";
    const QJsonObject o = g.toJson();
    // QJsonObject returns its keys sorted, so this checks which keys exist and not the order in
    // which they were set.
    EXPECT_EQ(o.keys(), QStringList({"borough", "city", "email", "id", "name", "phone",
                                      "postCode", "services", "street", "website"}));
    EXPECT_EQ(o["id"].toString(), "0F8E5D2A-1B3C-4D5E-9F70-ABCDEFABCDEF");
    EXPECT_EQ(o["name"].toString(), "Mill Lane Motors");
    // Empty fields are written as an empty text or an empty array and are not left out.
    EXPECT_TRUE(o["street"].isString() && o["street"].toString().isEmpty());
    EXPECT_TRUE(o["services"].isArray() && o["services"].toArray().isEmpty());

    g.services = {"MOT", "Tyres"};
    // The list is written compactly, on one line. The second garage makes it a real list, and
    // reading it back must return the first one complete with its id and services.
    const QByteArray list = encodeGarages({g, Garage()});
    EXPECT_FALSE(list.contains('\n'));
    EXPECT_EQ(decodeGarages(list).garages.first(), g);
}

TEST(GarageTest, ReadsWhatItMayAndRejectsWrongTypes)
{
    const char *id = "\"id\":\"0f8e5d2a-1b3c-4d5e-9f70-abcdefabcdef\"";
    // Puts a valid id in front of the given members, adding a comma only if there are some. The
    // rows built with it can therefore fail only because of the member under test.
    const auto json = [&](const char *rest) {
        return QByteArray("{") + id + (rest[0] ? "," : "") + rest + "}";
    };
    // Readable.
    const std::optional<Garage> minimal = garageFrom(json("\"name\":\"Bay 4\"").constData());
    ASSERT_TRUE(minimal);
    // The case of the id does not matter when reading: a lower-case one is accepted although
    // toJson writes upper case.
    EXPECT_EQ(minimal->id.toString(QUuid::WithoutBraces), "0f8e5d2a-1b3c-4d5e-9f70-abcdefabcdef");
    EXPECT_EQ(minimal->name, "Bay 4");
    EXPECT_TRUE(minimal->street.isEmpty() && minimal->website.isEmpty());
    EXPECT_TRUE(minimal->services.isEmpty());

    // A null counts as an absent member and gives the empty value, and the unknown key "rating" is
    // ignored.
    const std::optional<Garage> nulls =
        garageFrom(json("\"city\":null,\"services\":null,\"rating\":5").constData());
    ASSERT_TRUE(nulls);
    EXPECT_TRUE(nulls->city.isEmpty() && nulls->services.isEmpty());

    // Not readable.
    for (const QByteArray &bad : {
             // The id must be present and a string in the plain hyphenated form: braces, missing
             // hyphens or a final g are all refused. For the other members a wrong type rejects
             // the whole garage. A null inside services does so too, although null in place of the
             // entire list is accepted.
             QByteArray("{\"name\":\"no id\"}"),
             QByteArray("{\"id\":null}"),
             QByteArray("{\"id\":42}"),
             QByteArray("{\"id\":\"{0f8e5d2a-1b3c-4d5e-9f70-abcdefabcdef}\"}"),
             QByteArray("{\"id\":\"0f8e5d2a1b3c4d5e9f70abcdefabcdef\"}"),
             QByteArray("{\"id\":\"0f8e5d2a-1b3c-4d5e-9f70-abcdefabcdeg\"}"),
             json("\"name\":5"),
             json("\"postCode\":[]"),
             json("\"services\":\"MOT\""),
             json("\"services\":[\"MOT\",null]"),
             QByteArray("[]"),
         })
        EXPECT_FALSE(garageFrom(bad.constData())) << bad.constData();
}

TEST(GarageTest, DisplayNameAndAddressLine)
{
    Garage g;
    // A name of blanks counts as no name for display. Trimming happens only in the returned text;
    // the field itself keeps its spaces, as the check on " Bay 4 " shows.
    g.name = "   ";
    EXPECT_EQ(g.displayName(), "Untitled garage");
    g.name = " Bay 4 ";
    EXPECT_EQ(g.displayName(), "Bay 4");
    EXPECT_EQ(g.name, " Bay 4 ");

    // Each part is trimmed, blank parts are dropped and the rest joined with a comma and a space.
    // In the first row the empty borough leaves no double comma and " Eastbridge " loses its
    // spaces; in the last row nothing remains, so the line is empty.
    const struct {
        const char *street, *borough, *city, *postCode, *line;
    } cases[] = {
        {"12 Mill Lane", "", " Eastbridge ", "EB1 2AA", "12 Mill Lane, Eastbridge, EB1 2AA"},
        {"", "Southwark", "", "", "Southwark"},
        {" ", "\n", "\t", "", ""},
    };
    for (const auto &c : cases) {
        g.street = c.street;
        g.borough = c.borough;
        g.city = c.city;
        g.postCode = c.postCode;
        EXPECT_EQ(g.addressLine(), c.line);
    }
    EXPECT_EQ(Garage::suggestedServices().size(), 12);
    EXPECT_EQ(Garage::suggestedServices().first(), "Air conditioning");
}

TEST(GarageTest, EqualityCoversEveryFieldAndServiceOrder)
{
    Garage a;
    a.services = {"MOT", "Tyres"};
    // A copy shares the identifier, which is why it can be equal at all.
    Garage b = a;
    EXPECT_EQ(a, b);
    // Equal garages must hash alike, or hashed containers would miss them.
    EXPECT_EQ(qHash(a), qHash(b));
    b.services = {"Tyres", "MOT"};
    EXPECT_NE(a, b);
    // Services are compared as exact text, so "mot" is not "MOT".
    b.services = {"mot", "Tyres"};
    EXPECT_NE(a, b);
    // Starts again from an equal copy, so the website is the only difference.
    b = a;
    b.website = "x";
    EXPECT_NE(a, b);
    EXPECT_NE(Garage(), Garage()) << "each new garage has its own identifier";
}

// --- Navigation state ---------------------------------------------------------

TEST_F(SettingsTest, NavigationStartsOnTheStoredStartupTab)
{
    // A missing optional means the key is absent, which is a different case from an empty text;
    // both lead to the dashboard. Matching is on the whole, case-sensitive text, so neither
    // "Planning" nor the prefix "plan" counts.
    const std::pair<std::optional<const char *>, DetailTab> cases[] = {
        {"planning", DetailTab::planning}, {"health", DetailTab::health},
        {std::nullopt, DetailTab::dashboard}, {"", DetailTab::dashboard},
        {"Planning", DetailTab::dashboard}, {"plan", DetailTab::dashboard},
    };
    for (const auto &[stored, tab] : cases) {
        // All rounds use the same file, so a row without a text must remove the key that the
        // previous row stored.
        DefaultsStore &d = reopen();
        if (stored)
            d.setString("settings.startupTab", *stored);
        else
            d.remove("settings.startupTab");
        DefaultsStore::setStandardPath(path);
        // Built without a store, the state reads the standard one, and the next check passes a
        // store explicitly. Both must arrive at the same tab.
        AppState state;
        EXPECT_EQ(state.selectedTab(), tab) << (stored ? *stored : "(missing)");
        EXPECT_EQ(AppState(d).selectedTab(), tab);
        EXPECT_EQ(state.planningSubTab(), PlanningSubTab::shopping);
        EXPECT_EQ(state.pendingAddToken(), 0);
        EXPECT_FALSE(state.showingSettings());
        EXPECT_FALSE(state.selectedVehicleID());
    }
}

TEST_F(SettingsTest, NavigationChangesAreSignalledAndNeverStored)
{
    store->setString("settings.startupTab", "fuel");
    AppState state(*store);
    // The spies are attached after construction, so the reading of the stored tab is not counted.
    QSignalSpy tokens(&state, &AppState::pendingAddTokenChanged);
    QSignalSpy tabs(&state, &AppState::selectedTabChanged);
    QSignalSpy writes(store.get(), &DefaultsStore::valueChanged);

    // The token is a counter that is raised for each request. Two requests in a row give the
    // values 1 and 2 and so two signals, where a flag set to true twice would show no second
    // change.
    state.setPendingAddToken(state.pendingAddToken() + 1);
    state.setPendingAddToken(state.pendingAddToken() + 1);
    EXPECT_EQ(state.pendingAddToken(), 2);
    ASSERT_EQ(tokens.count(), 2);
    EXPECT_EQ(tokens.at(0).at(0).toLongLong(), 1);
    EXPECT_EQ(tokens.at(1).at(0).toLongLong(), 2);

    state.setSelectedTab(DetailTab::compliance);
    // Selecting the current tab again is silent. This differs from AppSettings, where an unchanged
    // value is still written.
    state.setSelectedTab(DetailTab::compliance);
    EXPECT_EQ(tabs.count(), 1);
    state.setPlanningSubTab(PlanningSubTab::todo);
    state.setShowingSettings(true);
    const QUuid vehicle = QUuid::createUuid();
    state.setSelectedVehicleID(vehicle);
    EXPECT_EQ(state.selectedVehicleID(), vehicle);
    // Five parts of the state have changed by now without one write, so the stored tab is still
    // "fuel" although compliance is selected.
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(store->string("settings.startupTab"), "fuel");

    // The next start: planning is back on the shopping list.
    EXPECT_EQ(AppState(reopen()).planningSubTab(), PlanningSubTab::shopping);
}

TEST(DetailTabTest, RawValuesInDeclarationOrder)
{
    // These texts are what the preferences file stores, so changing one would send a stored choice
    // back to the dashboard. The list also fixes the order, and a new tab has to be added here.
    QStringList raw;
    for (DetailTab t : allCases<DetailTab>())
        raw << rawValue(t);
    EXPECT_EQ(raw, QStringList({"dashboard", "overview", "maintenance", "fuel", "inventory",
                                "compliance", "health", "diagnostics", "planning"}));
    EXPECT_EQ(enumFromRaw<PlanningSubTab>(u"todo"), PlanningSubTab::todo);
    // Raw texts are matched by case here too, and an unknown one gives no value instead of a
    // default; the caller chooses the fallback.
    EXPECT_EQ(enumFromRaw<PlanningSubTab>(u"Todo"), std::nullopt);
    EXPECT_EQ(title(PlanningSubTab::shopping), "Shopping List");
    EXPECT_EQ(icon(PlanningSubTab::todo), "checklist");
}
