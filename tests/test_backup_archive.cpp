// Backup archives as files: exact-digit JSON, record snapshots, the archive
// format with its bounds and key order, and how an archive that cannot be
// read is refused.

#include "Services/Backup/BackupManager.h"
#include "Services/Interchange/ExactJson.h"
#include "Services/Vehicles/VehicleDeletionStore.h"
#include "support/BackupArchives.h"

#include <QFile>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>

using namespace dulvo;
using namespace dulvo::test;

// ---- Exact-digit JSON -------------------------------------------------------------

TEST(ExactJson, NumbersKeepTheirDigitsBothWays)
{
    // The second number has 38 digits, more than a double can hold, so a reader that went through
    // one would lose its tail. The text of a value is therefore compared digit for digit, before
    // any conversion.
    const json::Value v = json::parse(R"({"a": 0.1, "b": 12345678901234567890.123456789012345678, "c": -0e0})");
    EXPECT_EQ(v.find("a")->text(), "0.1");
    EXPECT_EQ(v.find("b")->text(), "12345678901234567890.123456789012345678");
    EXPECT_EQ(*Decimal::parse(v.find("b")->text()), dec("12345678901234567890.123456789012345678"));
    const QByteArray written = json::toBytes(v);
    EXPECT_TRUE(written.contains("12345678901234567890.123456789012345678")) << written.constData();

    // Amounts far from 1 are written so that this reader takes them back.
    for (const char *t : {"1e308", "10e308", "-1e-400", "123456789e300", "0.000000000000000000000000000000000000000001"}) {
        // 10e308 is above the largest double and -1e-400 is closer to zero than the smallest one.
        // What is compared after the round trip is the decimal value, not the spelling, so the
        // writer may choose another form for the same number.
        const Decimal d = *Decimal::parse(t);
        const json::Value back = json::parse(json::toBytes(json::Value::number(d)));
        EXPECT_EQ(*Decimal::parse(back.text()), d) << t;
    }
}

TEST(ExactJson, RefusesWhatIsNotOneDocument)
{
    // The NUL case gives its length of 10 bytes because a QByteArray made from a plain literal
    // would end at the NUL, and the case would then only repeat the truncated one. The nesting
    // case is one level past the 64 taken below.
    const struct { const char *name; QByteArray text; } cases[] = {
        {"empty", ""},
        {"truncated", R"({"a": [1, 2)"},
        {"trailing text", R"({} x)"},
        {"bad UTF-8", "{\"a\": \"\xC3\"}"},
        {"cut inside a character", "{\"a\": \"\xE2\x82"},
        {"raw NUL", QByteArray("{\"a\": \"\0\"}", 10)},
        {"too deep", QByteArray(65, '[') + QByteArray(65, ']')},
        {"NaN", "[NaN]"},
        {"a point with no digits after it", "[1.]"},
        {"an exponent with no digits", "[1e+]"},
        {"a leading zero", "[01]"},
    };
    for (const auto &c : cases)
        EXPECT_THROW(json::parse(c.text), json::JsonError) << c.name;
    // A number of any size is JSON: its reader says what it makes of it.
    EXPECT_EQ(json::parse("[1e999, -12345678901234567890123.5e-999]").items()[1].text(),
              "-12345678901234567890123.5e-999");
    // The deepest nesting that is taken, one level less than the 65 refused in the table, so the
    // two together fix the limit.
    EXPECT_NO_THROW(json::parse(QByteArray(64, '[') + QByteArray(64, ']')));
    // A UTF-8 byte order mark in front of the document is skipped and not counted as stray text.
    EXPECT_NO_THROW(json::parse("\xEF\xBB\xBF{}"));
}

TEST(ExactJson, StringsAndSpacesReadTheSameWhereverTheyStandAndStop)
{
    // Runs of plain characters and of spaces of every length up to past two
    // blocks of 16, with an escape (one or two) at every place, in documents
    // whose ends fall at every place of a block.
    for (int length = 0; length <= 40; ++length) {
        // A value of -1 stands for a string without an escape. With length 0 it is the only pass,
        // which covers the empty string.
        for (int at = -1; at < length; ++at) {
            std::string text, expected;
            for (int i = 0; i < length; ++i) {
                if (i == at) {
                    text += i % 2 ? "\\u00e9" : "\\n";
                    expected += i % 2 ? "\xC3\xA9" : "\n";
                }
                // The second escape comes after 17 plain characters, so a full block of 16 can lie
                // between the two. It needs a string long enough: with the first escape at 3, the
                // length must be at least 21.
                if (at >= 0 && i == at + 17) {
                    text += "\\\"";
                    expected += "\"";
                }
                text += char('a' + i % 26);
                expected += char('a' + i % 26);
            }
            // The leading spaces move the first string through the places of a block, and the
            // newlines and spaces after each string, at + 1 of them, move the second string and
            // the end of the document. The same text is given twice so that it is read from two
            // different offsets.
            const QByteArray doc = "[" + QByteArray(length, ' ') + "\"" + QByteArray::fromStdString(text) + "\","
                + QByteArray(at + 1, '\n') + "\"" + QByteArray::fromStdString(text) + "\"" + QByteArray(at + 1, ' ')
                + "]";
            const json::Value v = json::parse(doc);
            // ASSERT and not EXPECT, as the lines below index both items.
            ASSERT_EQ(v.items().size(), 2u) << doc.constData();
            EXPECT_EQ(v.items()[0].text(), expected) << doc.constData();
            EXPECT_EQ(v.items()[1].text(), expected) << doc.constData();
            // parseDocument is a second way into the same text, and it must decode the strings
            // just as parse does.
            EXPECT_EQ(json::parseDocument(doc).root().items()[1].text(), expected) << doc.constData();
            // A control character anywhere in a string is refused.
            if (at >= 0) {
                // The string opens after two bytes, the bracket and the quote, so index 2 + at is
                // its character number at. 0x1F is the highest control character, directly below
                // the space, and so the one that an off-by-one comparison would let through.
                QByteArray bad = "[\"" + QByteArray(length, 'x') + "\"]";
                bad[2 + at] = '\x1F';
                EXPECT_THROW(json::parse(bad), json::JsonError) << length << " " << at;
            }
        }
    }
}

// Both halves of a surrogate pair are held to one rule, in texts and keys,
// by the archive's reader and by the tree the companion's messages are read
// into: alone, either is refused; as a pair they are one character.
TEST_F(BackupTest, ALoneSurrogateOfEitherHalfIsRefusedAndAPairTaken)
{
    Build::vehicle(ctx(), "Mazda", "MX-5");
    const QByteArray good = BackupArchive::toBytes({1, kTestNow, "1.0", BackupManager::snapshotVehicles(ctx())});
    // The cases work by replacing this exact text. Were it not there, replace() would change
    // nothing and each case would read the intact archive.
    ASSERT_TRUE(good.contains("\"make\": \"Mazda\""));
    const struct {
        const char *escaped;
        std::optional<QString> make; // nothing: refused
    } cases[] = {
        {"\\udc00", std::nullopt},
        {"\\ud800", std::nullopt},
        {"Ma\\uDFFFzda", std::nullopt},
        {"\\ude00\\ud83d", std::nullopt}, // the halves the wrong way round
        {"\\ud83d\\ude00", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"\\u00e9", QStringLiteral("\u00E9")},
    };
    for (const auto &c : cases) {
        // Each escape is tried once as the make itself and once inside the name of an extra
        // member. In the second form the make stays as it was, so a valid pair must leave it
        // unchanged.
        for (const bool asKey : {false, true}) {
            QByteArray bytes = good;
            bytes.replace("\"make\": \"Mazda\"", asKey ? "\"make\": \"Mazda\", \"x" + QByteArray(c.escaped) + "\": 1"
                                                     : "\"make\": \"" + QByteArray(c.escaped) + "\"");
            const std::string name = c.escaped + std::string(asKey ? " in a key" : "");
            // Both readers must agree on the same bytes. Either the archive is read, and then
            // json::parse takes it too and the case must name a make, or it is refused with a
            // message about the pair, and then json::parse throws as well.
            try {
                const DulvoBackupEnvelope read = BackupArchive::read(bytes);
                EXPECT_NO_THROW(json::parse(bytes)) << name;
                // Stops the test before the optional is dereferenced below, if an archive that
                // should be refused was taken.
                ASSERT_TRUE(c.make) << name << ": taken";
                EXPECT_EQ(read.vehicles.at(0).make, asKey ? QStringLiteral("Mazda") : *c.make) << name;
            } catch (const UserError &e) { // a backup damaged there
                EXPECT_FALSE(c.make) << name << ": " << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QStringLiteral("surrogate pair"))) << e.message().toStdString();
                EXPECT_THROW(json::parse(bytes), json::JsonError) << name;
            }
        }
    }
}

// ---- Record snapshots -------------------------------------------------------------

TEST_F(BackupTest, EverySnapshotKindWritesAndReadsBackEqualWithAndWithoutOptionals)
{
    Vehicle *v = fullVehicle(ctx());
    ctx().save();
    const DulvoBackupVehicleSnapshot snap(*v);
    // Two readings are needed further down, where the second one is the record without optional
    // values.
    ASSERT_EQ(snap.readings.size(), 2u);
    // Each kind is compared on its own before the whole vehicle, so that a failure points at the
    // kind that lost something and not just at the vehicle.
    for (const auto &s : snap.readings) EXPECT_EQ(roundTrip(s), s);
    for (const auto &s : snap.obdSessions) EXPECT_EQ(roundTrip(s), s);
    for (const auto &s : snap.fuelEntries) EXPECT_EQ(roundTrip(s), s);
    for (const auto &s : snap.maintenance) EXPECT_EQ(roundTrip(s), s);
    for (const auto &s : snap.compliance) EXPECT_EQ(roundTrip(s), s);
    for (const auto &s : snap.inventory) EXPECT_EQ(roundTrip(s), s);
    for (const auto &s : snap.shoppingList) EXPECT_EQ(roundTrip(s), s);
    for (const auto &s : snap.plannedMaintenance) EXPECT_EQ(roundTrip(s), s);
    EXPECT_EQ(roundTrip(snap), snap);

    // What the full records carry.
    const auto &m = snap.maintenance[0];
    EXPECT_EQ(m.status, MaintenanceEventStatus::appointment);
    ASSERT_EQ(m.usages.size(), 2u);
    // The link from a used part to its inventory item is kept as the item's identifier, while the
    // second usage has no item and so no identifier.
    EXPECT_EQ(m.usages[0].itemID, std::optional<QUuid>(snap.inventory[0].id));
    EXPECT_FALSE(m.usages[1].itemID);
    // A usage that belongs to a maintenance record is written under that record and not again
    // under its item. Only the one without a record is left for the item to carry, which keeps a
    // restore from making it twice.
    ASSERT_EQ(snap.inventory[0].usages.size(), 1u); // the usage without a record
    EXPECT_EQ(snap.inventory[0].usages[0].note, "topped up");
    // The flag keeps an empty condition apart from one that was set to unspecified, as the
    // condition field reads unspecified for both.
    EXPECT_TRUE(snap.readings[1].conditionEmpty);
    EXPECT_EQ(snap.readings[1].condition, DiagnosticCondition::unspecified);
}

TEST_F(BackupTest, OptionalValuesWithoutAValueAreLeftOutNeverNull)
{
    Vehicle *v = fullVehicle(ctx());
    // Has to come before the snapshot is taken, since the last check of this test looks for the
    // photo key in what the snapshot writes.
    v->setPhotoData(std::nullopt);
    const DulvoBackupVehicleSnapshot snap(*v);
    // The second reading, session and maintenance record are the ones without optional values. The
    // searches run on each record alone, as the same keys may well appear in the full records
    // beside them.
    const QByteArray plainReading = json::toBytes(snap.readings[1].toJson());
    EXPECT_FALSE(plainReading.contains("null"));
    for (const char *key : {"\"value\"", "\"ambientTemperatureC\"", "\"sessionID\""})
        EXPECT_FALSE(plainReading.contains(key)) << key;
    EXPECT_TRUE(plainReading.contains("\"condition\": \"unspecified\""));
    const QByteArray plainObd = json::toBytes(snap.obdSessions[1].toJson());
    for (const char *key : {"\"rpm\"", "\"gpsSpeedKPH\"", "\"controlModuleVoltage\""})
        EXPECT_FALSE(plainObd.contains(key)) << key;
    // Leaving out is for optional values only. An empty list is still written, and it has to be:
    // the archive reader refuses a session without dtcCodes.
    EXPECT_TRUE(plainObd.contains("\"dtcCodes\": []"));
    const QByteArray plainMaintenance = json::toBytes(snap.maintenance[1].toJson());
    EXPECT_TRUE(plainMaintenance.contains("\"usages\": []"));
    EXPECT_TRUE(plainMaintenance.contains("\"status\": \"completed\""));
    EXPECT_FALSE(plainMaintenance.contains("receiptData"));
    EXPECT_FALSE(json::toBytes(snap.toJson()).contains("photoData"));
}

TEST(RecordSnapshots, MissingOptionalKeysTakeTheirDefaults)
{
    // A fixed time, because a shopping item without dates takes the current one, and the checks
    // below compare it for equality.
    Clock::setNow(kTestNow);
    const auto m = DulvoMaintenanceSnapshot::fromJson(json::parse(R"({
        "id": "0e1d2c3b-4a59-4867-8a9b-aabbccddeeff", "date": "2024-01-02T03:04:05.678+01:00",
        "mileage": 1.0e3, "category": "engine", "eventDescription": "", "laborHours": 2, "cost": 0.10,
        "currency": "GBP", "performedBy": "diy", "workshopName": "", "notes": "", "jobs": [],
        "status": null, "unknownKey": {"deep": [1]}})"), "m");
    // A null status counts as a missing one and takes the default; the unknown member with its
    // nested list is passed over.
    EXPECT_EQ(m.status, MaintenanceEventStatus::completed);
    // 03:04:05.678 at +01:00 is 02:04:05.678 in UTC. The milliseconds are kept on reading,
    // although writing cuts them off.
    EXPECT_EQ(m.date, QDateTime(QDate(2024, 1, 2), QTime(2, 4, 5, 678), Qt::UTC));
    // A missing updated date is filled from the record's own date, while a missing created date
    // stays empty, as the check further down shows.
    EXPECT_EQ(m.updatedDate, m.date);
    // 1.0e3 is a whole number in spite of its point and exponent, so it is taken for an integer
    // field. A value such as 2018.5 is not.
    EXPECT_EQ(m.mileage, 1000);
    EXPECT_EQ(m.cost.toString(), "0.1");
    EXPECT_TRUE(m.usages.empty());
    EXPECT_FALSE(m.createdDate);
    EXPECT_EQ(m.id.toString(QUuid::WithoutBraces), "0e1d2c3b-4a59-4867-8a9b-aabbccddeeff");

    const auto s = DulvoShoppingListItemSnapshot::fromJson(
        json::parse(R"({"id": "0E1D2C3B-4A59-4867-8A9B-AABBCCDDEEFF", "name": "x", "priority": null})"), "s");
    EXPECT_EQ(s.category, InventoryCategory::consumables);
    EXPECT_EQ(s.quantity, 1);
    EXPECT_EQ(s.currency, "GBP");
    EXPECT_EQ(s.priority, ShoppingPriority::normal);
    // With no date of its own to fall back on, the item takes the time of the clock for both
    // dates.
    EXPECT_EQ(s.createdDate, kTestNow);
    EXPECT_EQ(s.updatedDate, kTestNow);

    const auto p = DulvoPlannedMaintenanceSnapshot::fromJson(
        json::parse(R"({"id": "0E1D2C3B-4A59-4867-8A9B-AABBCCDDEEFF", "title": "t",
                        "createdDate": "2020-01-01T00:00:00Z"})"), "p");
    EXPECT_EQ(p.category, MaintenanceCategory::other);
    EXPECT_EQ(p.performedBy, PerformedBy::diy);
    // Here the created date is given, so the updated date follows it and not the clock.
    EXPECT_EQ(p.updatedDate, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    // This is a plain TEST with no fixture to tidy up after it, so the fixed time has to be taken
    // back by hand.
    Clock::reset();
}

TEST(RecordSnapshots, DatesAreWrittenInUtcToWholeSeconds)
{
    DulvoInventoryUsageSnapshot u;
    // Paris is at UTC+1 then, so this is 22:59:59.999 UTC, or -3600.001 seconds from the epoch.
    // Cutting to whole seconds must go down to -3601, which is 22:59:59. Cutting towards zero, or
    // rounding, would give 23:00:00.
    u.date = QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), QTimeZone("Europe/Paris"));
    EXPECT_TRUE(json::toBytes(u.toJson()).contains("\"date\": \"1969-12-31T22:59:59Z\""));
    // Only the years the archive reader takes are written: those of some zone.
    for (const QDateTime &t : {QDateTime(QDate(26, 12, 1), QTime(12, 0), Qt::UTC),
                               QDateTime(QDate(1899, 12, 31), QTime(9, 59, 59), Qt::UTC),
                               QDateTime(QDate(2101, 1, 1), QTime(12, 0), Qt::UTC),
                               QDateTime(QDate(10000, 1, 1), QTime(12, 0), Qt::UTC)}) {
        // The two close dates sit right outside the bound. 1899-12-31 09:59:59 UTC is 23:59:59 of
        // the same day at UTC+14, still 1899 there, and 2101-01-01 12:00 UTC is midnight of 1
        // January 2101 at UTC-12, so no zone has them inside 1900 to 2100.
        u.date = t;
        try {
            u.toJson();
            // ADD_FAILURE lets the loop go on to the other dates, where FAIL would leave the test.
            ADD_FAILURE() << "written: " << t.toString(Qt::ISODate).toStdString();
        } catch (const SnapshotError &e) {
            // Only the end of the message is held, which names the field and the years; its start
            // is left open.
            EXPECT_TRUE(e.message().endsWith("holds a date in \"date\" outside the years 1900 to 2100."))
                << e.message().toStdString();
        }
    }
}

TEST(RecordSnapshots, ANonFiniteNumberFailsTheWriteNamingRecordAndField)
{
    DulvoFuelEntrySnapshot f;
    f.id = QUuid("{11111111-2222-3333-4444-555555555555}");
    // JSON has no way to write NaN, and the reader above refuses it. The write therefore has to
    // fail at once, with the record's identifier and the field, instead of leaving an archive that
    // cannot be read back.
    f.liters = std::numeric_limits<double>::quiet_NaN();
    try {
        f.toJson();
        FAIL() << "written";
    } catch (const SnapshotError &e) {
        EXPECT_EQ(e.message(), "The fuel entry 11111111-2222-3333-4444-555555555555 holds a value in \"liters\" "
                               "that is not a finite number.");
    }
}

// ---- Archive format ---------------------------------------------------------------

TEST_F(BackupTest, ArchiveRejectsEveryBrokenValue)
{
    fullVehicle(ctx());
    DulvoBackupEnvelope envelope{1, kTestNow, "1.0", BackupManager::snapshotVehicles(ctx())};
    // Kept as a tree, so that each case can copy it, change one member and write it out again.
    const json::Value good = json::parse(BackupArchive::toBytes(envelope));
    // Without this check an archive that is refused as it stands would make each case below pass,
    // whatever its edit does.
    ASSERT_NO_THROW(BackupArchive::read(json::toBytes(good)));

    using Edit = std::function<void(json::Value &root, json::Value &vehicle)>;
    // Applies an edit to the first record of one of the vehicle's lists. The lambdas capture by
    // value because they are kept in the table and run after this call has returned.
    auto inFirst = [](const char *array, std::function<void(json::Value &)> edit) -> Edit {
        return [=](json::Value &, json::Value &v) { edit(member(v, array)->items().front()); };
    };
    // Overwrites a member that is already in the object, so it suits values that are wrong. A
    // missing value needs removeMember instead.
    auto set = [](const char *key, json::Value to) { return [=](json::Value &o) { *member(o, key) = to; }; };
    const struct { const char *name; Edit edit; } cases[] = {
        {"envelope without vehicles", [](json::Value &r, json::Value &) { removeMember(r, "vehicles"); }},
        {"envelope without exportedAt", [](json::Value &r, json::Value &) { removeMember(r, "exportedAt"); }},
        {"envelope without schemaVersion", [](json::Value &r, json::Value &) { removeMember(r, "schemaVersion"); }},
        {"appVersion null", [](json::Value &r, json::Value &) { *member(r, "appVersion") = json::Value(); }},
        {"vehicle without shoppingList", [](json::Value &, json::Value &v) { removeMember(v, "shoppingList"); }},
        {"vehicle year as text", [](json::Value &, json::Value &v) { *member(v, "year") = json::Value::string("2018"); }},
        {"vehicle year with a fraction", [](json::Value &, json::Value &v) { *member(v, "year") = json::Value::number("2018.5"); }},
        {"bad fuel type", [](json::Value &, json::Value &v) { *member(v, "fuelType") = json::Value::string("Petrol"); }},
        // A transmission is required: no value stands in for a missing one.
        {"vehicle without transmission", [](json::Value &, json::Value &v) { removeMember(v, "transmission"); }},
        {"transmission null", [](json::Value &, json::Value &v) { *member(v, "transmission") = json::Value(); }},
        {"bad transmission", [](json::Value &, json::Value &v) { *member(v, "transmission") = json::Value::string("Manual"); }},
        {"bad vehicle id", [](json::Value &, json::Value &v) { *member(v, "id") = json::Value::string("not-a-uuid"); }},
        {"bad photo Base64", [](json::Value &, json::Value &v) { *member(v, "photoData") = json::Value::string("iVBO*w=="); }},
        {"unpadded Base64", [](json::Value &, json::Value &v) { *member(v, "photoData") = json::Value::string("iVBOR"); }},
        {"reading notes null", inFirst("readings", set("notes", json::Value()))},
        {"reading condition unknown", inFirst("readings", set("condition", json::Value::string("hot")))},
        {"fuel without isFullTank", inFirst("fuelEntries", [](json::Value &o) { removeMember(o, "isFullTank"); })},
        {"fuel date without zone", inFirst("fuelEntries", set("date", json::Value::string("2024-03-01T09:00:00")))},
        {"fuel date not a date", inFirst("fuelEntries", set("date", json::Value::string("2024-02-30T09:00:00Z")))},
        // Outside the years in every zone: before 1 January 1900 at UTC+14, from 1 January 2101 at UTC-12.
        {"fuel date before 1900", inFirst("fuelEntries", set("date", json::Value::string("1899-12-31T09:59:59Z")))},
        {"fuel date of year 26", inFirst("fuelEntries", set("date", json::Value::string("0026-12-01T00:00:00Z")))},
        {"fuel date after 2100", inFirst("fuelEntries", set("date", json::Value::string("2101-01-01T12:00:00Z")))},
        {"fuel cost as text", inFirst("fuelEntries", set("cost", json::Value::string("60")))},
        {"OBD without dtcCodes", inFirst("obdSessions", [](json::Value &o) { removeMember(o, "dtcCodes"); })},
        {"maintenance status unknown", inFirst("maintenance", set("status", json::Value::string("done")))},
        {"maintenance jobs not texts", inFirst("maintenance", set("jobs", json::Value::array({json::Value::number(qint64(1))})))},
        {"usage itemID bad", [](json::Value &, json::Value &v) {
             // Reaches the part usage through the first maintenance record, as used parts are
             // nested inside the records. That first usage has an item, so there is an itemID to
             // overwrite.
             json::Value &usage = member(member(v, "maintenance")->items().front(), "usages")->items().front();
             *member(usage, "itemID") = json::Value::string("{00000000-0000-0000-0000-000000000000}");
         }},
        {"inventory without lowStockThreshold", inFirst("inventory", [](json::Value &o) { removeMember(o, "lowStockThreshold"); })},
        {"compliance schedule unknown", inFirst("compliance", set("paymentSchedule", json::Value::string("weekly")))},
        {"shopping priority unknown", inFirst("shoppingList", set("priority", json::Value::string("asap")))},
        {"planned jobs as text", inFirst("plannedMaintenance", set("jobs", json::Value::string("x")))},
        {"planned linked id bad", inFirst("plannedMaintenance", set("linkedMaintenanceEventID", json::Value::string("1")))},
    };
    for (const auto &c : cases) {
        // Each case starts from a new copy, so its edit is the only thing wrong in the document.
        json::Value root = good;
        c.edit(root, member(root, "vehicles")->items().front());
        // The type matters: the edited text is still valid JSON, so the refusal has to come from
        // the reading of the record and not from the parser.
        EXPECT_THROW(BackupArchive::read(json::toBytes(root)), SnapshotError) << c.name;
    }
    EXPECT_THROW(BackupArchive::read("[]"), SnapshotError);
    // Both this text and the next break off early. What separates them is the member already seen:
    // "vehicles" marks the text as a backup that is damaged, while "events" belongs to none, so
    // there the parser's own error comes through.
    EXPECT_THROW(BackupArchive::read("{\"vehicles\": []"), SnapshotError); // a backup cut short
    EXPECT_THROW(BackupArchive::read("{\"events\": []"), json::JsonError);

    // Extra keys and any schema version read as usual.
    json::Value other = good;
    *member(other, "schemaVersion") = json::Value::number(qint64(2));
    // An unknown member must be ignored and not just tolerated: the vehicles read are compared
    // with the ones written, and they have to be equal.
    member(other, "vehicles")->items().front().insert("somethingNew", json::Value::array());
    EXPECT_EQ(BackupArchive::read(json::toBytes(other)).vehicles, envelope.vehicles);
}

TEST_F(BackupTest, ArchiveRefusesValuesBeyondTheEditorsBoundsNamingRecordAndField)
{
    fullVehicle(ctx());
    DulvoBackupEnvelope envelope{1, kTestNow, "1.0", BackupManager::snapshotVehicles(ctx())};
    // The garage is there so that the cases on garages have a first record to edit.
    Garage garage;
    garage.name = "Kwik Fit";
    envelope.garages.push_back(GarageSnapshot(garage));
    const json::Value good = json::parse(BackupArchive::toBytes(envelope));
    ASSERT_NO_THROW(BackupArchive::read(json::toBytes(good)));

    using Edit = std::function<void(json::Value &root, json::Value &vehicle)>;
    // Like its namesake in the test above, but it sets a single member to a value, as each case
    // here breaks or stretches one bound.
    auto inFirst = [](const char *array, const char *key, json::Value to) -> Edit {
        return [=](json::Value &, json::Value &v) { *member(member(v, array)->items().front(), key) = to; };
    };
    auto own = [](const char *key, json::Value to) -> Edit {
        return [=](json::Value &, json::Value &v) { *member(v, key) = to; };
    };
    const auto text = [](qsizetype n) { return json::Value::string(QString(n, QChar(u'x'))); };
    const auto nil = [] { return json::Value::string("00000000-0000-0000-0000-000000000000"); };
    // Named as the app names the record, within what holds it, and the field
    // by its label, with no path of the document.
    const QString car = QStringLiteral("vehicle \u201C\u0160koda Octavia \"vRS\"\u201D");
    // This prefix ends with the colon because the fuel cases go straight on to a field. The one
    // for maintenance stops before it, as a used part can follow within the record.
    const QString fuel = car + QStringLiteral(", fuel entry of 29 Feb 2024: ");
    const QString service = car + QStringLiteral(", maintenance record of 20 Feb 2024");
    // Where it can, a bound is given by a pair: 1,000 characters are taken and 1,001 refused,
    // 100,000 and 100,001 likewise for notes. When a bound changes, both of its rows have to move.
    const struct {
        const char *name;
        Edit edit;
        QString named; // empty: taken
    } cases[] = {
        {"make of 1,000 characters", own("make", text(1000)), {}},
        {"make of 1,001 characters", own("make", text(1001)), QStringLiteral(": Make: longer than 1,000 characters")},
        {"VIN of 50,000 characters", own("vin", text(50000)), car + QStringLiteral(": VIN: longer than")},
        {"notes of 100,000 characters", inFirst("inventory", "notes", text(100000)), {}},
        {"notes of 100,001 characters", inFirst("inventory", "notes", text(100001)),
         car + QStringLiteral(", inventory item \u201COil filter\u201D: Notes: longer than 100,000 characters")},
        {"a job name too long", inFirst("maintenance", "jobs", json::Value::array({text(1001)})),
         service + QStringLiteral(": Jobs: longer than")},
        {"mileage 2^63-1", own("mileage", json::Value::number(std::numeric_limits<qint64>::max())),
         car + QStringLiteral(": Mileage: outside")},
        {"negative mileage", inFirst("fuelEntries", "mileage", json::Value::number(qint64(-1))),
         fuel + QStringLiteral("Mileage: outside 0 to 9,999,999")},
        {"mileage 9,999,999", own("mileage", json::Value::number(qint64(9999999))), {}},
        {"litres 1e308", inFirst("fuelEntries", "liters", json::Value::number("1e308")), fuel + QStringLiteral("Litres: outside")},
        // A number no field holds, named by what was sent.
        {"litres 1e400", inFirst("fuelEntries", "liters", json::Value::number("1e400")),
         fuel + QStringLiteral("Litres: 1e400 is too large a number to read.")},
        {"litres 1e-400", inFirst("fuelEntries", "liters", json::Value::number("1e-400")),
         fuel + QStringLiteral("Litres: 1e-400 is too close to zero to read.")},
        {"a mileage past 64 bits", inFirst("fuelEntries", "mileage", json::Value::number("99999999999999999999")),
         fuel + QStringLiteral("Mileage: 99999999999999999999 is too large a number to read.")},
        {"a cost of 400 digits", inFirst("fuelEntries", "cost", json::Value::number(std::string(400, '9'))),
         fuel + QStringLiteral("Cost: outside 0 to 1,000,000,000,000.")},
        // A date is shown as the app shows it, not as the file writes it.
        {"a date before 1900", inFirst("fuelEntries", "date", json::Value::string("1899-12-30T09:00:00Z")),
         car + QStringLiteral(", fuel entry of 30 Dec 1899: Date: a date outside the years 1900 to 2100")},
        {"labour hours past 10,000", inFirst("maintenance", "laborHours", json::Value::number("10001")),
         service + QStringLiteral(": Labor hours: outside 0 to 10,000")},
        {"a photo that is no image", own("photoData", json::Value::string("UEhPVE8=")), car + QStringLiteral(": Photo: not an image")},
        {"a garage name too long", [&](json::Value &r, json::Value &) {
             *member(member(r, "garages")->items().front(), "name") = text(1001);
         }, QStringLiteral(": Name: longer than 1,000 characters")},
        // A pressure is held to what its kind reads in its unit.
        {"a tyre at 100 psi", [&](json::Value &, json::Value &v) {
             // Kind, unit and value are set together because the range depends on the first two. A
             // tyre in psi may read from 0 to 100, so 100 is the last value taken.
             json::Value &r = member(v, "readings")->items().front();
             *member(r, "kind") = json::Value::string("tire_pressure");
             *member(r, "unit") = json::Value::string("psi");
             *member(r, "value") = json::Value::number("100");
         }, {}},
        {"a tyre at 101 psi", [&](json::Value &, json::Value &v) {
             json::Value &r = member(v, "readings")->items().front();
             *member(r, "kind") = json::Value::string("tire_pressure");
             *member(r, "unit") = json::Value::string("psi");
             *member(r, "value") = json::Value::number("101");
         }, car + QStringLiteral(", diagnostic reading of 1 Mar 2024: Value: outside 0 to 100")},
        {"an A/C port at 4,000 psi", [&](json::Value &, json::Value &v) {
             // The same unit with another kind has another range, 0 to 600. That 4,000 is refused
             // with those numbers, and not with 0 to 100, shows that the kind is looked at.
             json::Value &r = member(v, "readings")->items().front();
             *member(r, "kind") = json::Value::string("ac_pressure");
             *member(r, "unit") = json::Value::string("psi");
             *member(r, "value") = json::Value::number("4000");
         }, car + QStringLiteral(", diagnostic reading of 1 Mar 2024: Value: outside 0 to 600")},
        // The nil identifier names no record: where an id is required it is
        // refused, as any text that is not an identifier.
        {"a vehicle of the nil id", own("id", nil()), car + QStringLiteral(": Identifier: the nil identifier names no record.")},
        {"a fuel entry of the nil id", inFirst("fuelEntries", "id", nil()), fuel + QStringLiteral("Identifier: the nil")},
        {"a part usage of the nil id", [&](json::Value &, json::Value &v) {
             // This sets the usage's own id, not the link to its item. The expected text names the
             // usage inside its maintenance record and that inside the vehicle.
             json::Value &usage = member(member(v, "maintenance")->items().front(), "usages")->items().front();
             *member(usage, "id") = nil();
         }, service + QStringLiteral(", part usage of 20 Feb 2024: Identifier: the nil")},
        {"a garage of the nil id", [&](json::Value &r, json::Value &) {
             *member(member(r, "garages")->items().front(), "id") = nil();
         }, QStringLiteral("garage \u201CKwik Fit\u201D: Identifier: the nil identifier")},
    };
    for (const auto &c : cases) {
        json::Value root = good;
        c.edit(root, member(root, "vehicles")->items().front());
        const QByteArray bytes = json::toBytes(root);
        QFile out(archivePath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        // Closing writes out what QFile still buffers; the file is read again by its path a few
        // lines below.
        out.close();
        // The same bytes are read straight from memory and then from the file, as the two word
        // their refusals differently.
        for (const bool file : {false, true}) {
            try {
                // What is read is dropped. Only whether the call throws counts, and a case without
                // an expected text must get past this line.
                file ? BackupManager::readArchiveFile(archivePath()) : BackupArchive::read(bytes);
                EXPECT_TRUE(c.named.isEmpty()) << c.name << (file ? " (file)" : "");
            } catch (const UserError &e) {
                const QString m = e.message();
                EXPECT_FALSE(c.named.isEmpty()) << c.name << ": " << m.toStdString();
                if (!file) {
                    EXPECT_TRUE(m.contains(c.named)) << c.name << ": " << m.toStdString();
                } else {
                    // Import Backup names the record and the field and says what is wrong.
                    const QString record = c.named.left(c.named.indexOf(QStringLiteral(": ")));
                    // The expected text is split at its first colon into record and field, and the
                    // field at its next into label and reason. "…, fuel entry of 29 Feb 2024:
                    // Mileage: outside 0 to 9,999,999" gives the label "Mileage" and the reason
                    // "outside 0 to 9,999,999". A text that starts with the colon leaves the
                    // record empty, and the check then holds only the message's opening.
                    const QString field = c.named.mid(c.named.indexOf(QStringLiteral(": ")) + 2);
                    const QString label = field.left(field.indexOf(QStringLiteral(": ")));
                    // The message for a file puts its own words between record and field, so the
                    // two are looked for apart: the record right after the opening, the label in
                    // quotes followed by the reason.
                    EXPECT_TRUE(m.startsWith(QStringLiteral("The backup was not restored: its ") + record)
                                && m.contains(QStringLiteral(" does not take in \u201C") + label + QStringLiteral("\u201D: ")
                                              + field.mid(label.size() + 2)))
                        << c.name << ": " << m.toStdString();
                }
                // Holds for both ways of reading: no list index of the document and no time as the
                // file spells it may reach the user.
                EXPECT_FALSE(m.contains(QStringLiteral("vehicles[")) || m.contains(QStringLiteral("garages["))
                             || m.contains(QStringLiteral(":00Z")))
                    << c.name << ": " << m.toStdString();
            }
        }
    }
    // One of them in full, as Import Backup shows it.
    json::Value root = good;
    *member(member(member(root, "vehicles")->items().front(), "fuelEntries")->items().front(), "mileage") =
        json::Value::number(qint64(-1));
    QFile out(archivePath());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(json::toBytes(root));
    out.close();
    try {
        BackupManager::readArchiveFile(archivePath());
        ADD_FAILURE() << "read";
    } catch (const UserError &e) {
        // The loop above compares pieces, so this one message is held word for word, including the
        // closing sentence that nothing was changed.
        EXPECT_EQ(e.message(), QStringLiteral("The backup was not restored: its vehicle \u201C\u0160koda Octavia \"vRS\"\u201D, "
                                              "fuel entry of 29 Feb 2024 holds a value this app does not take in "
                                              "\u201CMileage\u201D: outside 0 to 9,999,999. Nothing was changed."));
    }
}

TEST_F(BackupTest, ArchiveKeysAreSortedAtEveryDepth)
{
    fullVehicle(ctx());
    // A vehicle with little in it adds short objects beside the full ones, so the order is checked
    // on both.
    Build::vehicle(ctx(), "Empty");
    ctx().save();
    exportStore(ctx(), archivePath());
    QFile f(archivePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A newline and two spaces in front of the key show that members of the outermost object are
    // indented by one step of two.
    EXPECT_TRUE(bytes.contains("\n  \"appVersion\": ")) << "indented";
    const json::Value root = json::parse(bytes);
    expectSortedKeys(root);
    EXPECT_EQ(root.find("schemaVersion")->text(), "1");
    EXPECT_EQ(root.find("exportedAt")->text(), "2024-03-01T09:00:00Z");
}

TEST_F(BackupTest, ProposedFileNameIsTheLocalDateAndMinute)
{
    Clock::setTimeZone(QTimeZone("Europe/London"));
    // The seconds are dropped and not rounded: 09:30:59 gives 0930. London is on UTC in March, so
    // this case alone would not show whether local time is used.
    Clock::setNow(QDateTime(QDate(2025, 3, 1), QTime(9, 30, 59), QTimeZone("Europe/London")));
    EXPECT_EQ(BackupManager::defaultFilename(), "Dulvo-Backup-2025-03-01-0930.dulvoarchive.json");
    // In July London is an hour ahead, so this time falls on the next day. Both parts of the name
    // have to follow the zone: 2025-07-02 and 0059.
    Clock::setNow(QDateTime(QDate(2025, 7, 1), QTime(23, 59), Qt::UTC)); // 00:59 in London
    EXPECT_EQ(BackupManager::defaultFilename(), "Dulvo-Backup-2025-07-02-0059.dulvoarchive.json");
    // Takes the zone back, so that what runs later is not left on London time.
    Clock::setTimeZone(std::nullopt);
}

// What Import Backup says of a file it cannot read: the record by its name
// or date and the field by its label, as it says of a value beyond its
// bound; "not a DULVO backup" only of a file that is none.
TEST_F(BackupTest, AnUnreadableArchiveIsWordedByRecordAndLabel)
{
    Vehicle *v = Build::vehicle(ctx());
    Build::fuel(*v);
    MaintenanceEvent *service = Build::maintenance(*v);
    auto *part = ctx().create<InventoryUsage>(kTestNow, 1.0, qint64(39000), QStringLiteral("filter"));
    // Gives the usage an item and with it an itemID in the archive, which the case on a part's
    // item then overwrites.
    part->setItem(Build::item(*v));
    service->appendUsage(part);
    ctx().save();
    DulvoBackupEnvelope envelope{1, kTestNow, "1.0", BackupManager::snapshotVehicles(ctx())};
    Garage garage;
    garage.name = "Kwik Fit";
    envelope.garages.push_back(GarageSnapshot(garage));
    // The bytes are kept beside the tree. Cutting the file short, damaging it or giving a key
    // twice can only be done on the text.
    const QByteArray goodBytes = BackupArchive::toBytes(envelope);
    const json::Value good = json::parse(goodBytes);

    using Edit = std::function<void(json::Value &root, json::Value &vehicle)>;
    const auto inFirst = [](const char *list, const char *key, json::Value to) -> Edit {
        return [=](json::Value &, json::Value &v) { *member(member(v, list)->items().front(), key) = to; };
    };
    // Wraps the part that differs in the sentence Import Backup puts around it, so that the table
    // holds only the record, the label and the reason.
    const auto unread = [](const QString &what) {
        return QStringLiteral("The backup was not restored, as this app cannot read what it holds: ") + what
               + QStringLiteral(" Nothing was changed.");
    };
    const QString car = QStringLiteral("vehicle \u201CMazda MX-5\u201D");
    const QString fuel = car + QStringLiteral(", fuel entry of 1 Mar 2024: ");
    const QString record = car + QStringLiteral(", maintenance record of 1 Mar 2024");
    const QString notOne = QStringLiteral("The file is not a DULVO backup. ");
    // A record is named by what can still be read of it. Where the date is the broken value, the
    // fuel entry appears without "of 1 Mar 2024"; where the identifier is broken, the date is
    // still there.
    const struct {
        const char *name;
        Edit edit;
        QString message;
    } cases[] = {
        {"a mileage as text", inFirst("fuelEntries", "mileage", json::Value::string("40000")),
         unread(fuel + "Mileage: not a whole number.")},
        {"a mileage with a fraction", inFirst("fuelEntries", "mileage", json::Value::number("40000.5")),
         unread(fuel + "Mileage: not a whole number.")},
        {"a cost missing",
         [](json::Value &, json::Value &v) { removeMember(member(v, "fuelEntries")->items().front(), "cost"); },
         unread(fuel + "Cost: missing.")},
        {"a date that is none", inFirst("fuelEntries", "date", json::Value::string("1 March")),
         unread(car + ", fuel entry: Date: not a date and time.")},
        {"an identifier that is none",
         inFirst("fuelEntries", "id", json::Value::string("{0F0E0A0D-0000-4000-8000-000000000001}")),
         unread(fuel + "Identifier: not an identifier.")},
        {"a category of no list", inFirst("maintenance", "category", json::Value::string("engin")),
         unread(record + ": Category: not one of its values.")},
        {"a job that is no text", inFirst("maintenance", "jobs", json::Value::array({json::Value::number(qint64(1))})),
         unread(record + ": Jobs: not a list of texts.")},
        {"a part's item that is no identifier", [](json::Value &, json::Value &v) {
             json::Value &usage = member(member(v, "maintenance")->items().front(), "usages")->items().front();
             *member(usage, "itemID") = json::Value::number(qint64(7));
         }, unread(record + ", part usage of 1 Mar 2024: Item: not an identifier.")},
        {"a fill-up that is no record", [](json::Value &, json::Value &v) {
             // The whole record becomes a number, so it has no date to be named by. The message
             // therefore falls back on the label of the list that holds it.
             member(v, "fuelEntries")->items().front() = json::Value::number(qint64(1));
         }, unread(car + ": Fuel entries: not a list of records.")},
        {"fill-ups that are no list",
         [](json::Value &, json::Value &v) { *member(v, "fuelEntries") = json::Value::object(); },
         unread(car + ": Fuel entries: not a list.")},
        {"a garage's name that is no text", [](json::Value &r, json::Value &) {
             *member(member(r, "garages")->items().front(), "name") = json::Value::boolean(true);
         }, unread("garage: Name: not a text.")},
        {"the export date missing", [](json::Value &r, json::Value &) { removeMember(r, "exportedAt"); },
         unread("Export date: missing.")},
        {"a format version as text",
         [](json::Value &r, json::Value &) { *member(r, "schemaVersion") = json::Value::string("1"); },
         unread("Format version: not a whole number.")},
    };
    // Writes the bytes to the archive's path, reads them as an import would and returns the
    // message, or "restored" if there was none. Only UserError is caught, so an error of another
    // type ends the test as a failure.
    const auto restore = [&](const QByteArray &bytes) {
        QFile out(archivePath());
        // EXPECT, as gtest's ASSERT returns without a value and cannot be used in a lambda that
        // returns a text.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        try {
            BackupManager::readArchiveFile(archivePath());
        } catch (const UserError &e) {
            return e.message();
        }
        return QStringLiteral("restored");
    };
    for (const auto &c : cases) {
        json::Value root = good;
        c.edit(root, member(root, "vehicles")->items().front());
        EXPECT_EQ(restore(json::toBytes(root)), c.message) << c.name;
    }
    // A key given twice, in front of its first.
    QByteArray twice = goodBytes;
    // The second cost is put right in front of the first one found, which is that of the fuel
    // entry. Keys are sorted, so the entry's date and the vehicle's make come later in the text,
    // yet the message names both: the names are still collected after the repeated key is met.
    twice.insert(twice.indexOf("\"cost\": ") , "\"cost\": 1, ");
    EXPECT_EQ(restore(twice), unread(fuel + "Cost: given more than once."));
    // A backup cut short is a damaged backup, named by the records it had
    // begun as far as they were read (a vehicle's make comes after its
    // lists); a file that is none is none.
    const struct {
        const char *before;
        QString named;
    } cuts[] = {{"\"fuelEntries\"", QStringLiteral("vehicle: ")},
                {"\"isFullTank\"", QStringLiteral("vehicle, fuel entry of 1 Mar 2024: ")}};
    for (const auto &c : cuts) {
        // The cut falls just in front of the key. Before "fuelEntries" the vehicle has no name yet
        // and no entry has begun; before "isFullTank" the entry's date has been read, as "date"
        // sorts ahead of it. The length kept is also the offset at which the text ends, so it is
        // the byte the message must give.
        const qsizetype cut = goodBytes.indexOf(c.before);
        EXPECT_EQ(restore(goodBytes.left(cut)),
                  unread(c.named + "the file breaks off at byte " + bounds::groupedInteger(cut) + "."));
    }
    // The stray bracket takes the place where the key of the make should begin, so the offset of
    // that key is now the offset of the damage. The lists before it are complete and closed, which
    // leaves only the vehicle, still without its name, to be blamed.
    const qsizetype damaged = goodBytes.indexOf("\"make\"");
    EXPECT_EQ(restore(goodBytes.left(damaged) + "]" + goodBytes.mid(damaged)),
              unread("vehicle: the file is damaged at byte " + bounds::groupedInteger(damaged)
                     + ": missing a name for object member."));
    // Valid JSON, and an object with unknown members in the next line, get the other opening:
    // neither is a backup at all, so they are not called unreadable ones.
    EXPECT_EQ(restore("[1, 2]"), notOne + "The document is not a JSON object.");
    EXPECT_EQ(restore("{\"events\": []}"), notOne + "The document holds none of the members of a backup.");
    // The unedited bytes go through the same path, which shows that the refusals above come from
    // the edits.
    EXPECT_EQ(restore(goodBytes), "restored");
}

TEST(RecordSnapshots, BytesAreStandardPaddedBase64)
{
    // Every byte value in every place of a group of three, and every length of a last group.
    QByteArray all;
    // 7 and 256 share no factor, so i * 7 % 256 runs through all byte values once in 256 steps.
    // The XOR with i / 256 changes their order in the later runs, so that the same bytes do not
    // simply come round again.
    for (int i = 0; i < 3 * 256 + 2; ++i)
        all.append(char(i * 7 % 256 ^ i / 256));
    // The long array has 770 bytes, so it and its two shortened forms leave a last group of two,
    // one and no bytes, which calls for one, two and no padding signs. The byte 0xFB begins with
    // the six bits of "+", and 0xFB 0xFF also gives "/", the two characters in which the URL
    // alphabet differs.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\xFB", 1), QByteArray("\xFB\xFF", 2),
                                    QByteArray("\xFB\xFF\x00\x10\x83\x7F", 6), all, all.left(all.size() - 1),
                                    all.left(all.size() - 2)}) {
        snapshot::ObjectWriter w("test");
        w.bytes("b", bytes);
        const json::Value v = w.take();
        const QByteArray text = QByteArray::fromStdString(std::string(v.find("b")->text()));
        EXPECT_EQ(text, bytes.toBase64()) << bytes.size();
        // The whole document is compared, so the slash of Base64 must be written plainly and not
        // as an escape.
        EXPECT_EQ(json::toBytes(v), "{\n  \"b\": \"" + bytes.toBase64() + "\"\n}") << bytes.size();
        // Empty bytes are written as an empty text and must come back as an empty array, not as a
        // refusal.
        EXPECT_EQ(snapshot::parseBase64(text.toStdString()), std::optional<QByteArray>(bytes)) << bytes.size();
    }
    // A character outside the alphabet, in any place of any group, is refused.
    const std::string good = all.left(30).toBase64().toStdString() + "QQ==";
    // 30 bytes make 40 characters without padding, and "QQ==" adds a last group of one byte. The
    // loop stops before the two closing signs, where "=" would be right. The characters tried
    // include the direct neighbours of the letter and digit ranges, the two of the URL alphabet,
    // and bytes above 127, which are negative where char is signed.
    for (size_t at = 0; at + 2 < good.size(); ++at)
        for (const char c : {'=', '-', '_', ' ', '\0', '\x80', '\xFF', '@', '[', '`', '{', ',', '.', ':'}) {
            std::string bad = good;
            bad[at] = c;
            EXPECT_EQ(snapshot::parseBase64(bad), std::nullopt) << at << " " << int(c);
        }
}

TEST(RecordSnapshots, IdentifiersAreWrittenInCapitalsAndReadInEither)
{
    // The nil identifier is written and parsed like the others at this level. Refusing it is left
    // to the records that need an id, as the cases on bounds show.
    for (const QUuid &id : {QUuid(), QUuid::fromString(QStringLiteral("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}")),
                            QUuid::fromString(QStringLiteral("0123abcd-4567-89ef-a0b1-c2d3e4f50617")), QUuid::createUuid()}) {
        EXPECT_EQ(snapshot::uuidText(id), id.toString(QUuid::WithoutBraces).toUpper().toStdString());
        EXPECT_EQ(snapshot::parseUuid(snapshot::uuidText(id)), id);
        // QUuid itself writes small letters, so its own text serves as the other spelling.
        EXPECT_EQ(snapshot::parseUuid(id.toString(QUuid::WithoutBraces).toStdString()), id); // small letters too
    }
}

TEST_F(BackupTest, TheFirstBrokenVehicleInTheDocumentIsTheOneReported)
{
    for (int i = 0; i < 5; ++i)
        Build::vehicle(ctx(), QStringLiteral("Car %1").arg(i));
    DulvoBackupEnvelope envelope{1, kTestNow, "1.0", BackupManager::snapshotVehicles(ctx())};
    json::Value root = json::parse(BackupArchive::toBytes(envelope));
    // A reference into the tree, not a copy: the edits below change the document that is written
    // out.
    auto &vehicles = member(root, "vehicles")->items();
    *member(vehicles[2], "year") = json::Value::string("x");
    *member(vehicles[4], "make") = json::Value();
    try {
        BackupArchive::read(json::toBytes(root));
        FAIL() << "read";
    } catch (const SnapshotError &e) {
        // Vehicles 2 and 4 are both broken, and the message must be about the earlier one. It also
        // gives the vehicle's name, although the year is what could not be read.
        EXPECT_EQ(e.message(), QStringLiteral("vehicle \u201CCar 2 MX-5\u201D: Year: not a whole number."));
    }
    // Now vehicle 4 is mended and the year of vehicle 2 is missing instead of wrong. The refusal
    // can only come from vehicle 2, as a year is required.
    removeMember(vehicles[2], "year");
    *member(vehicles[4], "make") = json::Value::string("Fine");
    EXPECT_THROW(BackupArchive::read(json::toBytes(root)), SnapshotError);
}

TEST_F(BackupTest, ReadingStopsAtTheFirstBadItemAndRefusesAKeyGivenTwice)
{
    fullVehicle(ctx());
    const QByteArray good = BackupArchive::toBytes({1, kTestNow, "1.0", BackupManager::snapshotVehicles(ctx())});
    // The searched text is 13 characters long, so this is the offset right behind the opening
    // bracket of the list, where the first vehicle starts.
    const qsizetype list = good.indexOf("\"vehicles\": [") + 13;
    // Each key given a second time, in front of its first.
    const auto twice = [&](const char *in, const QByteArray &member) {
        // Inserts behind the first place where the given text occurs, so "{" alone means the
        // outermost object. The added member comes first and the archive's own one is the repeat.
        // In "make twice" the vehicle is therefore called by the added make, "Other".
        QByteArray bytes = good;
        const qsizetype at = bytes.indexOf(in) + qsizetype(strlen(in));
        return bytes.insert(at, member + ", ");
    };
    const QString car = QStringLiteral("vehicle \u201C\u0160koda Octavia \"vRS\"\u201D");
    // The broken tails show where reading ends: had the reader gone past the bad item, the error
    // would have been about the JSON and not about the list. In the case of the bad job the record
    // already has its date, because "date" sorts before "jobs".
    const struct {
        const char *name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        // Nothing after the first bad item is read, not even the rest of the text.
        {"a bad vehicle, then no JSON", good.left(list) + "0, 0, ] nonsense", "Vehicles: not a list of records."},
        // Named by what was read of it before the text broke off (a
        // vehicle's make comes after its fill-ups and maintenance).
        {"a bad record, then no JSON", good.left(good.indexOf("\"fuelEntries\": [") + 16) + "[], {\"cut",
         "vehicle: Fuel entries: not a list of records."},
        {"a bad job, then no JSON", good.left(good.indexOf("\"jobs\": [") + 9) + "1, \"x",
         "vehicle, maintenance record of 20 Feb 2024: Jobs: not a list of texts."},
        {"vehicles twice", twice("{", "\"vehicles\": []"), "Vehicles: given more than once."},
        {"make twice", twice("\"vehicles\": [\n    {", "\"make\": \"Other\""),
         "vehicle \u201COther Octavia \"vRS\"\u201D: Make: given more than once."},
        {"cost twice", twice("\"fuelEntries\": [\n        {", "\"cost\": 1"),
         car + ", fuel entry of 29 Feb 2024: Cost: given more than once."},
    };
    for (const auto &c : cases) {
        try {
            BackupArchive::read(c.bytes);
            ADD_FAILURE() << c.name << ": read";
        } catch (const UserError &e) {
            // Compared in full, so a message that merely mentions the right field while blaming
            // the wrong record or reason does not pass.
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
    }
    // A key nobody reads may come twice and hold anything.
    EXPECT_NO_THROW(BackupArchive::read(twice("{", "\"note\": [[{}]], \"note\": 1")));
}
