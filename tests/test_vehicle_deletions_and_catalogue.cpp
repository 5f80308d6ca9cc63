// The deleted-vehicle store and the car catalogue.

#include "Platform/DefaultsStore.h"
#include "Services/Vehicles/CarDatabase.h"
#include "Services/Vehicles/VehicleDeletionStore.h"
#include "support/SourceDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace dulvo;
namespace DeletionStore = dulvo::VehicleDeletionStore;

namespace {

// kA is spelled in lower case and kB in upper case. A QUuid keeps the value and not the spelling,
// so the upper-case text that the tests expect for kA can only come from the store's own
// formatting.
const QUuid kA = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));
const QUuid kB = QUuid::fromString(QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF"));

// Gives each test a preferences file of its own in a temporary folder, so nothing recorded by one
// test is seen by the next.
class DeletionStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("defaults.json")); }
    // Reads through a second DefaultsStore on the same file, so a value held only in the memory of
    // `store` would not pass. An absent key and a value that is no array both come back as an
    // empty array.
    QJsonArray storedArray() const
    {
        DefaultsStore reread(path()); // what reached the file
        return reread.array(QString(DeletionStore::key)).value_or(QJsonArray{});
    }

    // Must stay above `store`: members are initialised in the order of declaration, and the
    // initialiser of `store` calls path(), which reads `dir`. Destruction runs the other way, so
    // the store goes before its folder is removed.
    QTemporaryDir dir;
    DefaultsStore store{path()};
};

TEST_F(DeletionStoreTest, AbsentKeyReadsEmptyAndFirstRecordCreatesIt)
{
    EXPECT_TRUE(DeletionStore::ids(store).isEmpty());
    ASSERT_TRUE(DeletionStore::record({kA}, store));
    // Without braces and in upper case: this exact text is the stored form, whatever the spelling
    // the identifier was read from.
    EXPECT_EQ(storedArray(), QJsonArray{QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B")});
    EXPECT_EQ(DeletionStore::ids(store), QSet<QUuid>{kA});
}

TEST_F(DeletionStoreTest, ValueOfAnotherKindReadsEmptyAndIsReplacedOnRecord)
{
    // Each entry puts a wrong value under the key: a text, a number, a flag, an array of numbers
    // and a mixed array. They run in turn on the same store, so from the second one on the setter
    // also overwrites the list recorded by the round before.
    const std::vector<std::function<void(DefaultsStore &)>> malformed = {
        [](DefaultsStore &s) { s.setString(QString(DeletionStore::key), kA.toString()); },
        [](DefaultsStore &s) { s.setInteger(QString(DeletionStore::key), 42); },
        [](DefaultsStore &s) { s.setBool(QString(DeletionStore::key), true); },
        [](DefaultsStore &s) { s.setArray(QString(DeletionStore::key), QJsonArray{1, 2}); },
        // One element that is no text spoils the whole list.
        [](DefaultsStore &s) {
            // The first element is a valid identifier in the stored form, yet it is lost with the
            // rest: after kB is recorded the file holds kB alone.
            s.setArray(QString(DeletionStore::key),
                       QJsonArray{DeletionStore::uuidText(kA), 3});
        },
    };
    for (std::size_t i = 0; i < malformed.size(); ++i) {
        // The lambdas have no names, so the index is what tells a failing round apart.
        SCOPED_TRACE(i);
        malformed[i](store);
        EXPECT_TRUE(DeletionStore::ids(store).isEmpty());
        ASSERT_TRUE(DeletionStore::record({kB}, store));
        EXPECT_EQ(storedArray(), QJsonArray{DeletionStore::uuidText(kB)});
    }
}

TEST_F(DeletionStoreTest, ReadsAnyCaseSkipsInvalidTextsAndRewritesThemAway)
{
    // Of the five texts only the first and the last are read, and both are kA, so the set has one
    // member. The braced kB and the kA without hyphens are skipped like plain rubbish. Unlike an
    // element that is no text, a bad text costs only itself.
    store.setArray(QString(DeletionStore::key),
                   QJsonArray{kA.toString(QUuid::WithoutBraces).toLower(),
                              QStringLiteral("not-a-uuid"),
                              kB.toString(), // braces: not the stored form
                              QStringLiteral("6f1c2a3b4d5e4f608a7b9c0d1e2f3a4b"),
                              QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B")});
    EXPECT_EQ(DeletionStore::ids(store), QSet<QUuid>{kA});

    ASSERT_TRUE(DeletionStore::record({kB}, store));
    // Five elements become two: the two spellings of kA merge, the three unreadable texts are
    // dropped and kB is added. The loop checks the form of each text without relying on the order
    // of the array.
    const QJsonArray stored = storedArray();
    ASSERT_EQ(stored.size(), 2);
    for (const QJsonValue &v : stored) {
        const QString text = v.toString();
        EXPECT_EQ(text, text.toUpper());
        EXPECT_TRUE(DeletionStore::parseUuid(text).has_value()) << text.toStdString();
    }
    EXPECT_EQ(DeletionStore::ids(store), (QSet<QUuid>{kA, kB}));
}

TEST_F(DeletionStoreTest, OnlyGrows)
{
    ASSERT_TRUE(DeletionStore::record({kA}, store));
    ASSERT_TRUE(DeletionStore::record({kA}, store)); // already there: same set, rewritten
    EXPECT_EQ(DeletionStore::ids(store), QSet<QUuid>{kA});
    // Recording nothing still succeeds, and must not be taken as a request to clear the list.
    ASSERT_TRUE(DeletionStore::record({}, store));
    EXPECT_EQ(DeletionStore::ids(store), QSet<QUuid>{kA});
    // An identifier repeated within one call is stored once: kA from before and one kB make the
    // two elements counted below.
    ASSERT_TRUE(DeletionStore::record({kB, kB}, store));
    EXPECT_EQ(DeletionStore::ids(store), (QSet<QUuid>{kA, kB}));
    EXPECT_EQ(storedArray().size(), 2);
}

TEST_F(DeletionStoreTest, StandardStoreIsTheDefault)
{
    // Has to come before the calls that name no store, since those go to the standard path. The
    // file differs from the fixture's defaults.json, so the last check shows that the default did
    // not write into `store`.
    DefaultsStore::setStandardPath(dir.filePath(QStringLiteral("standard.json")));
    DeletionStore::record(kA);
    EXPECT_EQ(DeletionStore::ids(), QSet<QUuid>{kA});
    EXPECT_TRUE(DeletionStore::ids(store).isEmpty());
}

// --- Car catalogue -----------------------------------------------------------

const char *const kFailureLine = "CarDatabase: failed to load car_database.json\n";

class CarDatabaseTest : public ::testing::Test {
protected:
    // Each call writes a new file, cars1.json, then cars2.json and so on, so a test can load
    // several catalogues. The QFile closes when it leaves scope, which puts the contents on disk
    // before the caller opens the path. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    QString write(const QByteArray &json)
    {
        const QString p = dir.filePath(QStringLiteral("cars%1.json").arg(++count));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        return p;
    }

    // Loads `path` and returns what went to stderr meanwhile.
    static std::string load(const QString &path, std::unique_ptr<CarDatabase> &db)
    {
        ::testing::internal::CaptureStderr();
        // The constructor does the loading, so it has to run between the start and the end of the
        // capture.
        db = std::make_unique<CarDatabase>(path);
        return ::testing::internal::GetCapturedStderr();
    }

    QTemporaryDir dir;
    int count = 0;
};

TEST_F(CarDatabaseTest, NamesSortByTheLocalesCollationStably)
{
    // The escapes reach the JSON parser untouched, as this is a raw string. The surrogate pair is
    // U+1D538, a double-struck A, and U+FF21 is a full-width A. Sorted by code units the list
    // would begin Alpha, Beta, Beta, Zeta, alpha and end with these two; collation places them
    // beside the plain A.
    const QString p = write(R"({
        "makes": [
            {"name": "Zeta", "models": ["Z1"]},
            {"name": "alpha", "models": ["a1"]},
            {"name": "Beta", "models": ["B1", "B0"]},
            {"name": "\u0160koda", "models": ["Fabia"]},
            {"name": "Alpha", "models": ["A1"]},
            {"name": "\uD835\uDD38", "models": []},
            {"name": "\uFF21", "models": []},
            {"name": "Beta", "models": ["second"]}
        ],
        "colours": ["Red", "Black", "Red"],
        "ignored": true
    })");
    std::unique_ptr<CarDatabase> db;
    EXPECT_EQ(load(p, db), "");
    EXPECT_EQ(db->makeNames(),
              (QStringList{QStringLiteral("\uFF21"), QStringLiteral("\U0001D538"),
                           QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("Beta"),
                           QStringLiteral("Beta"), QStringLiteral("Škoda"), QStringLiteral("Zeta")}));
    // Index 4 is the first Beta, after the four spellings of A and alpha. Its models were given as
    // B1, B0, so models are sorted as well as makes.
    EXPECT_EQ(db->makes()[4].models, (QStringList{QStringLiteral("B0"), QStringLiteral("B1")}));
    EXPECT_EQ(db->makes()[5].models, QStringList{QStringLiteral("second")}) << "equal names keep file order";
    // Colours are sorted too, and the repeated Red is kept.
    EXPECT_EQ(db->colours(),
              (QStringList{QStringLiteral("Black"), QStringLiteral("Red"), QStringLiteral("Red")}));
}

TEST_F(CarDatabaseTest, ModelsForMatchTheWholeTrimmedNameIgnoringCase)
{
    const QString p = write(R"({
        "makes": [
            {"name": "alpha", "models": ["lower"]},
            {"name": "Beta", "models": ["B1", "B2"]},
            {"name": "Alpha", "models": ["upper"]},
            {"name": "Gamma ", "models": ["G1"]},
            {"name": "Citro\u00EBn", "models": ["C3"]}
        ],
        "colours": []
    })");
    std::unique_ptr<CarDatabase> db;
    load(p, db);

    // Only the typed text is trimmed. "Gamma " is therefore looked up as "Gamma", which differs
    // from the stored "Gamma ", and neither spelling finds it. A name that matches nothing gives
    // an empty list.
    const struct {
        const char *typed;
        QStringList models;
    } cases[] = {
        {"Beta", {"B1", "B2"}},
        {"  beta\t", {"B1", "B2"}},
        {"BETA", {"B1", "B2"}},
        {"Bet", {}},          // no prefix matches
        {"", {}},
        {" \t ", {}},
        {"Beta\n", {}},       // line breaks are not trimmed
        {"alpha", {"lower"}}, // both spellings find the one sorted first
        {"ALPHA", {"lower"}},
        {"Gamma", {}},        // the stored name's own space is kept
        {"Gamma ", {}},
        {"citroën", {"C3"}},
        {"citroe\xCC\x88n", {"C3"}}, // decomposed ë
        {"citroen", {}},     // accents count
    };
    for (const auto &c : cases)
        EXPECT_EQ(db->models(QString::fromUtf8(c.typed)), c.models) << c.typed;
}

TEST_F(CarDatabaseTest, UnreadableFileLeavesItEmptyWithOneConsoleLine)
{
    // Each entry has a single defect, and one defect rejects the whole file: with the models "x"
    // and 2, neither the make A nor its good model "x" is kept.
    const struct {
        const char *what;
        QByteArray json; // empty: no file at all
    } cases[] = {
        {"missing file", {}},
        {"not JSON", "{\"makes\": ["},
        {"top level array", "[]"},
        {"make without models", R"({"makes": [{"name": "A"}], "colours": []})"},
        {"make without name", R"({"makes": [{"models": []}], "colours": []})"},
        {"name of another type", R"({"makes": [{"name": 1, "models": []}], "colours": []})"},
        {"model of another type", R"({"makes": [{"name": "A", "models": ["x", 2]}], "colours": []})"},
        {"null model", R"({"makes": [{"name": "A", "models": [null]}], "colours": []})"},
        {"no colours", R"({"makes": []})"},
        {"colours not a list", R"({"makes": [], "colours": "Red"})"},
        {"make not an object", R"({"makes": ["A"], "colours": []})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString p = c.json.isEmpty() ? dir.filePath(QStringLiteral("absent.json"))
                                           : write(c.json);
        std::unique_ptr<CarDatabase> db;
        // Compares everything written to stderr, so a second message would fail as surely as a
        // missing one.
        EXPECT_EQ(load(p, db), kFailureLine);
        EXPECT_TRUE(db->makes().isEmpty());
        EXPECT_TRUE(db->colours().isEmpty());
        EXPECT_TRUE(db->models(QStringLiteral("A")).isEmpty());
    }
}

TEST_F(CarDatabaseTest, EmptyListsAreAValidCatalogue)
{
    std::unique_ptr<CarDatabase> db;
    // The lists are empty after a failed load as well; the silent stderr is what marks this file
    // as accepted.
    EXPECT_EQ(load(write(R"({"makes": [], "colours": []})"), db), "");
    EXPECT_TRUE(db->makes().isEmpty());
    EXPECT_TRUE(db->colours().isEmpty());
}

TEST_F(CarDatabaseTest, ShippedCatalogueReads)
{
    const QString shipped = dulvo::test::sourceDir().filePath(QStringLiteral("resources/car_database.json"));
    std::unique_ptr<CarDatabase> db;
    // Stops the test here on failure, as an empty catalogue would only bury the cause under a long
    // row of missing makes.
    ASSERT_EQ(load(shipped, db), "");

    const QStringList names = db->makeNames();
    for (const char *make : {"Škoda", "Citroën", "Mercedes-Benz", "Volkswagen", "Dacia", "Cupra",
                             "DS", "Alfa Romeo", "Lancia", "MG", "Polestar", "SEAT", "Smart",
                             "Land Rover", "Jaguar", "Mini", "Vauxhall", "Opel", "Kia", "Hyundai",
                             "Ford", "BMW", "Toyota", "Renault", "Peugeot", "Fiat", "Volvo"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(make))) << make;
    // A set drops repeats, so equal sizes mean that no make is listed twice.
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size());
    for (const CarMake &m : db->makes()) {
        EXPECT_FALSE(m.models.isEmpty()) << m.name.toStdString();
        EXPECT_EQ(m.models.size(), QSet<QString>(m.models.begin(), m.models.end()).size())
            << m.name.toStdString();
        // A stored name with outer spaces could never be found, because models() trims what was
        // typed but not what is stored.
        EXPECT_EQ(m.name, m.name.trimmed());
    }
    EXPECT_TRUE(db->models(QStringLiteral("vauxhall")).contains(QStringLiteral("Corsa")));
    EXPECT_TRUE(db->colours().contains(QStringLiteral("Metallic Silver")));
}

} // namespace
