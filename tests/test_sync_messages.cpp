// The companion's documents: what one received frame is recognised as, and
// the envelope and vehicle snapshot written and read back.

#include "Models/ModelContext.h"
#include "Platform/DefaultsStore.h"
#include "Services/Sync/CompanionMessages.h"
#include "Services/Vehicles/VehicleDeletionStore.h"

#include "support/PhotoBytes.h"
#include "support/StoreFixture.h"
#include "support/SyncJson.h"

#include <gtest/gtest.h>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// What a frame is when read as one whole tree by the strict readers, as a
// message first, then as a bare envelope: what recognizeSyncDatum, which
// reads the vehicles as the frame is parsed, must agree with.
SyncDatum readWhole(const QByteArray &frame)
{
    SyncDatum d;
    if (const auto m = decodeMessage(frame)) {
        d.kind = m->kind == DulvoSyncMessage::Kind::snapshotRequest ? SyncDatum::Kind::snapshotRequest
                 : m->envelope ? SyncDatum::Kind::envelope
                               : SyncDatum::Kind::emptyEnvelopeMessage;
        if (m->kind == DulvoSyncMessage::Kind::envelope && m->envelope)
            d.envelope = std::make_shared<const DulvoSyncEnvelope>(*m->envelope);
    } else if (const auto e = decodeEnvelope(frame)) {
        d.kind = SyncDatum::Kind::envelope;
        d.envelope = std::make_shared<const DulvoSyncEnvelope>(*e);
    }
    return d;
}

TEST(SyncMessages, RecognitionTable)
{
    const QByteArray envA = syncEnvelopeJson({syncVehicleJson(kVehicleA, {syncReadingJson(readingID(1))})});
    QByteArray noReadings = syncVehicleJson(kVehicleB);
    noReadings.replace("\"readings\":[],", "");
    QByteArray noObd = syncVehicleJson(kVehicleB);
    noObd.replace(",\"obdSessions\":[]", "");
    QByteArray noTransmission = syncVehicleJson(kVehicleB);
    noTransmission.replace("\"transmission\":\"manual\",", "");
    using K = SyncDatum::Kind;
    struct Case {
        const char *name;
        QByteArray frame;
        K kind;
        int vehicles = -1;
    } cases[] = {
        {"request", "{\"kind\":\"snapshotRequest\"}", K::snapshotRequest},
        {"request with an envelope", "{\"kind\":\"snapshotRequest\",\"envelope\":" + envA + "}", K::snapshotRequest},
        {"wrapped envelope", syncEnvelopeMessageJson(envA), K::envelope, 1},
        {"bare envelope", envA, K::envelope, 1},
        {"envelope message without one", "{\"kind\":\"envelope\"}", K::emptyEnvelopeMessage},
        {"envelope message with null", "{\"kind\":\"envelope\",\"envelope\":null}", K::emptyEnvelopeMessage},
        {"unknown kind", "{\"kind\":\"hello\"}", K::unrecognised},
        {"unknown kind, envelope members", envA.left(envA.size() - 1) + ",\"kind\":\"other\"}", K::envelope, 1},
        {"wrapped envelope that fails", syncEnvelopeMessageJson(syncEnvelopeJson({noReadings})), K::unrecognised},
        {"vehicle without readings", syncEnvelopeJson({noReadings}), K::unrecognised},
        {"vehicle without obdSessions", syncEnvelopeJson({noObd}), K::unrecognised},
        {"deleted ids missing", "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":[]}", K::envelope, 0},
        {"deleted ids null", "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":[],\"deletedVehicleIDs\":null}", K::envelope, 0},
        {"bad deleted id", "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":[],\"deletedVehicleIDs\":[\"x\"]}", K::unrecognised},
        {"bad date", "{\"exportedAt\":\"yesterday\",\"vehicles\":[]}", K::unrecognised},
        {"date of year 26", "{\"exportedAt\":\"0026-03-01T09:00:00Z\",\"vehicles\":[]}", K::unrecognised},
        {"date after 2100", "{\"exportedAt\":\"2101-03-01T09:00:00Z\",\"vehicles\":[]}", K::unrecognised},
        {"no exportedAt", "{\"vehicles\":[]}", K::unrecognised},
        {"unknown enum", syncEnvelopeJson({syncVehicleJson(kVehicleA).replace("\"petrol\"", "\"steam\"")}), K::unrecognised},
        {"vehicle without transmission", syncEnvelopeJson({noTransmission}), K::unrecognised},
        {"transmission null", syncEnvelopeJson({syncVehicleJson(kVehicleA).replace("\"manual\"", "null")}), K::unrecognised},
        {"unknown transmission", syncEnvelopeJson({syncVehicleJson(kVehicleA).replace("\"manual\"", "\"Manual\"")}), K::unrecognised},
        {"a vehicle of the nil id", syncEnvelopeJson({syncVehicleJson(QStringLiteral("00000000-0000-0000-0000-000000000000"))}), K::unrecognised},
        {"a reading of the nil id", syncEnvelopeJson({syncVehicleJson(kVehicleA, {syncReadingJson(QStringLiteral("00000000-0000-0000-0000-000000000000"))})}), K::unrecognised},
        {"a reading of a session", syncEnvelopeJson({syncVehicleJson(kVehicleA, {syncReadingJson(readingID(1)).replace("{\"id\"", "{\"sessionID\":\"5E551000-0000-4000-8000-000000000001\",\"id\"")})}), K::envelope, 1},
        {"a reading of a nil session", syncEnvelopeJson({syncVehicleJson(kVehicleA, {syncReadingJson(readingID(1)).replace("{\"id\"", "{\"sessionID\":\"00000000-0000-0000-0000-000000000000\",\"id\"")})}), K::unrecognised},
        {"not JSON", "not json", K::unrecognised},
        {"empty", "", K::unrecognised},
        {"array", "[]", K::unrecognised},
        {"trailing garbage", envA + "x", K::unrecognised},
        {"too deep", QByteArray(40, '[') + QByteArray(40, ']'), K::unrecognised},
        {"deep inside an unknown member", envA.left(envA.size() - 1) + ",\"x\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}", K::unrecognised},
        // A member given twice refuses the document, as a backup's does.
        {"vehicles twice", "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":[" + syncVehicleJson(kVehicleA) + "],\"vehicles\":[" + syncVehicleJson(kVehicleA) + "," + syncVehicleJson(kVehicleB) + "]}", K::unrecognised},
        {"vehicles not an array, then one", "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":5,\"vehicles\":[" + syncVehicleJson(kVehicleA) + "]}", K::unrecognised},
        {"a null vehicle", "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":[" + syncVehicleJson(kVehicleA) + ",null]}", K::unrecognised},
        {"a number for a vehicle", "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":[7]}", K::unrecognised},
        {"a second bad vehicle", syncEnvelopeJson({syncVehicleJson(kVehicleA), noReadings}), K::unrecognised},
        {"envelope twice", "{\"kind\":\"envelope\",\"envelope\":" + envA + ",\"envelope\":" + envA + "}", K::unrecognised},
        {"vehicles elsewhere", "{\"kind\":\"envelope\",\"x\":{\"vehicles\":[1]},\"envelope\":" + envA + "}", K::envelope, 1},
        {"vehicles in an array", "[{\"vehicles\":[" + syncVehicleJson(kVehicleA) + "]}]", K::unrecognised},
        {"a bad envelope beside a good bare one", envA.left(envA.size() - 1) + ",\"envelope\":" + syncEnvelopeJson({noReadings}) + "}", K::envelope, 1},
    };
    for (const Case &c : cases) {
        const SyncDatum d = recognizeSyncDatum(c.frame);
        EXPECT_EQ(d.kind, c.kind) << c.name << ": " << d.error.toStdString();
        const SyncDatum whole = readWhole(c.frame);
        EXPECT_EQ(whole.kind, d.kind) << c.name;
        EXPECT_EQ(bool(whole.envelope), bool(d.envelope)) << c.name;
        if (whole.envelope && d.envelope) {
            EXPECT_EQ(*whole.envelope, *d.envelope) << c.name;
        }
        if (c.vehicles >= 0) {
            ASSERT_TRUE(d.envelope) << c.name;
            EXPECT_EQ(int(d.envelope->vehicles.size()), c.vehicles) << c.name;
        } else {
            EXPECT_FALSE(d.envelope) << c.name;
        }
    }
    SyncDecodeLimits small;
    small.maxBytes = 10;
    EXPECT_EQ(recognizeSyncDatum(envA, small).kind, K::unrecognised);
    // A decode cancelled (the app quits) reads no further vehicle, bare or wrapped.
    WorkerThread::Control cancelled;
    cancelled.cancel();
    EXPECT_EQ(recognizeSyncDatum(envA, {}, &cancelled).kind, K::unrecognised);
    EXPECT_EQ(recognizeSyncDatum(syncEnvelopeMessageJson(envA), {}, &cancelled).kind, K::unrecognised);
}

TEST(SyncMessages, WrappedAndBareEnvelopeReadTheSame)
{
    const QByteArray env = syncEnvelopeJson({syncVehicleJson(kVehicleA, {syncReadingJson(readingID(1))})},
                                            {kVehicleB});
    const SyncDatum bare = recognizeSyncDatum(env);
    const SyncDatum wrapped = recognizeSyncDatum(syncEnvelopeMessageJson(env));
    ASSERT_TRUE(bare.envelope && wrapped.envelope);
    EXPECT_EQ(*bare.envelope, *wrapped.envelope);
    EXPECT_EQ(bare.envelope->deletedVehicleIDs, std::vector<QUuid>{QUuid::fromString(kVehicleB)});
    EXPECT_EQ(bare.envelope->vehicles[0].purchasePrice.toString(), "18995");
}

TEST(SyncMessages, RequestIsTheSingleMemberObject)
{
    EXPECT_EQ(encodeSnapshotRequest(), QByteArray("{\"kind\":\"snapshotRequest\"}"));
    DulvoSyncMessage m;
    EXPECT_EQ(*encodeMessage(m), encodeSnapshotRequest());
    const auto back = decodeMessage(encodeSnapshotRequest());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, DulvoSyncMessage::Kind::snapshotRequest);
    EXPECT_FALSE(back->envelope);
}

// What the editors would not take is not taken from a companion either: the
// envelope is refused whole, naming the record as the app names it, within
// its vehicle, and the field by its label.
TEST(SyncMessages, ValuesBeyondTheEditorsBoundsRefuseTheEnvelope)
{
    const auto vehicle = [](const QByteArray &from, const QByteArray &to, const QString &extra = QString()) {
        QByteArray v = syncVehicleJson(kVehicleA, {syncReadingJson(readingID(1))}, 41000, extra);
        v.replace(from, to);
        return syncEnvelopeJson({v});
    };
    const QByteArray longMake = QByteArray(1001, 'x');
    const QString fuel = QStringLiteral(
        R"(,"fuelEntries":[{"id":"%1","date":"2024-02-01T08:00:00Z","mileage":41000,"liters":%2,"cost":50,)"
        R"("currency":"GBP","fuelGrade":"","station":"","isFullTank":true}])");
    const QString photo = QStringLiteral(R"(,"photoData":"%1")");
    const struct {
        const char *name;
        QByteArray envelope;
        const char *where; // empty: taken
    } cases[] = {
        {"make of 1,000 characters", vehicle("\"Mazda\"", '"' + QByteArray(1000, 'x') + '"'), ""},
        {"make of 1,001 characters", vehicle("\"Mazda\"", '"' + longMake + '"'), ": Make: longer than 1,000 characters"},
        {"make of 50,000,000 characters", vehicle("\"Mazda\"", '"' + QByteArray(50000000, 'x') + '"'),
         ": Make: longer than 1,000 characters"},
        {"reading notes of 100,001 characters", vehicle("\"notes\":\"\"", "\"notes\":\"" + QByteArray(100001, 'n') + '"'),
         "vehicle “Mazda MX-5”, diagnostic reading of 1 Feb 2024: Notes: longer than 100,000"},
        {"mileage 2^63-1", vehicle("\"mileage\":41000,\"mileageUnit\"", "\"mileage\":9223372036854775807,\"mileageUnit\""),
         "vehicle “Mazda MX-5”: Mileage: outside 0 to 9,999,999."},
        {"negative mileage", vehicle("\"mileage\":41000,\"mileageUnit\"", "\"mileage\":-1,\"mileageUnit\""),
         "vehicle “Mazda MX-5”: Mileage: outside 0 to 9,999,999."},
        {"litres of 1e308", vehicle("", "", fuel.arg(readingID(2), "1e308")), "vehicle “Mazda MX-5”, fuel entry of 1 Feb 2024: Litres: outside"},
        {"litres of 60", vehicle("", "", fuel.arg(readingID(2), "60")), ""},
        {"a date of the year 1800", vehicle("2019-06-01T00:00:00Z", "1800-06-01T00:00:00Z"), "vehicle “Mazda MX-5”: Purchase date: a date outside the years 1900 to 2100."},
        {"a photo that is no image", vehicle("", "", photo.arg("UEhPVE8=")), "vehicle “Mazda MX-5”: Photo: not an image."},
        {"a photo", vehicle("", "", photo.arg(QString::fromLatin1(photoBytes().toBase64()))), ""},
    };
    for (const auto &c : cases) {
        QString error;
        const auto e = decodeEnvelope(c.envelope, &error);
        if (!*c.where) {
            EXPECT_TRUE(e) << c.name << ": " << error.toStdString();
            continue;
        }
        EXPECT_FALSE(e) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.where))) << c.name << ": " << error.toStdString();
    }
}

// Why a frame was not taken, as the status line shows it: the record by its
// name or date and the field by its label, a member of the envelope by its
// label alone; never where it stands in the document.
TEST(SyncMessages, AFrameNotTakenIsWordedByRecordAndLabel)
{
    const auto vehicle = [](const QString &extra, const QByteArray &from = {}, const QByteArray &to = {}) {
        QByteArray v = syncVehicleJson(kVehicleA, {syncReadingJson(readingID(1))}, 41000, extra);
        if (!from.isEmpty())
            v.replace(from, to);
        return syncEnvelopeJson({v});
    };
    const QString fuel = QStringLiteral(
        R"(,"fuelEntries":[{"id":"%1","date":"2024-02-01T08:00:00Z","mileage":%2,"liters":40,"cost":60,)"
        R"("currency":"GBP","fuelGrade":"","station":"","isFullTank":true}])");
    const QString part = QStringLiteral(
        R"(,"maintenance":[{"id":"%1","date":"2024-02-03T08:00:00Z","mileage":41000,"category":"engine",)"
        R"("eventDescription":"","laborHours":0,"cost":0,"currency":"GBP","performedBy":"diy","workshopName":"",)"
        R"("notes":"","jobs":[],"usages":[{"id":"%2","date":"2024-02-03T08:00:00Z","quantityUsed":1,)"
        R"("mileage":41000,"note":"","itemID":%3}]}])");
    const QString car = QStringLiteral("vehicle \u201CMazda MX-5\u201D");
    const struct {
        const char *name;
        QByteArray frame;
        QString reason;
    } cases[] = {
        {"a mileage as text", vehicle(fuel.arg(readingID(2), "\"41000\"")),
         car + ", fuel entry of 1 Feb 2024: Mileage: not a whole number."},
        {"the readings missing", vehicle({}, "\"readings\":[" + syncReadingJson(readingID(1)) + "],", ""),
         car + ": Diagnostic readings: missing."},
        {"a reading's status of no list", vehicle({}, "\"status\":\"ok\"", "\"status\":\"fine\""),
         car + ", diagnostic reading of 1 Feb 2024: Status: not one of its values."},
        {"a part's item that is no identifier", vehicle(part.arg(readingID(3), readingID(4), "\"nope\"")),
         car + ", maintenance record of 3 Feb 2024, part usage of 3 Feb 2024: Item: not an identifier."},
        {"a vehicle that is no record", syncEnvelopeJson({"1"}), "Vehicles: not a list of records."},
        {"no export date", "{\"vehicles\":[]}", "Export date: missing."},
        {"deleted vehicles that are no identifiers", syncEnvelopeJson({}, {"x"}),
         "Deleted vehicles: not a list of identifiers."},
        {"a message of no kind", "{\"kind\":\"hello\"}", "Kind: not one of its values."},
        {"an envelope that is none", "{\"kind\":\"envelope\",\"envelope\":[]}", "Envelope: not an envelope."},
        {"a wrapped vehicle's mileage as text", syncEnvelopeMessageJson(vehicle(fuel.arg(readingID(2), "true"))),
         car + ", fuel entry of 1 Feb 2024: Mileage: not a whole number."},
        // A number no field holds, by the value sent.
        {"a mileage past 64 bits", vehicle(fuel.arg(readingID(2), "99999999999999999999")),
         car + ", fuel entry of 1 Feb 2024: Mileage: 99999999999999999999 is too large a number to read."},
        {"a mileage of a thousand digits", vehicle(fuel.arg(readingID(2), QString(1000, u'9'))),
         car + ", fuel entry of 1 Feb 2024: Mileage: 99999999999999999999999\u2026 is too large a number to read."},
        {"a reading of 1e400", vehicle({}, "\"value\":2.4", "\"value\":1e400"),
         car + ", diagnostic reading of 1 Feb 2024: Value: 1e400 is too large a number to read."},
        {"a reading of the nil identifier", vehicle({}, readingID(1).toUtf8(), "00000000-0000-0000-0000-000000000000"),
         car + ", diagnostic reading of 1 Feb 2024: Identifier: the nil identifier names no record."},
        // A member given twice, by the record and its label.
        {"a fill-up's mileage twice", vehicle(fuel.arg(readingID(2), "41000,\"mileage\":42000")),
         car + ", fuel entry of 1 Feb 2024: Mileage: given more than once."},
        {"deleted vehicles twice", syncEnvelopeJson({}).replace("]}", "],\"deletedVehicleIDs\":[]}"),
         "Deleted vehicles: given more than once."},
        {"a message's kind twice", "{\"kind\":\"snapshotRequest\",\"kind\":\"envelope\"}",
         "Kind: given more than once."},
    };
    for (const auto &c : cases) {
        const SyncDatum d = recognizeSyncDatum(c.frame);
        EXPECT_EQ(d.kind, SyncDatum::Kind::unrecognised) << c.name;
        EXPECT_EQ(d.error, c.reason) << c.name;
        // The strict readers of the whole tree say the same.
        QString whole;
        if (c.frame.startsWith("{\"kind\""))
            EXPECT_FALSE(decodeMessage(c.frame, &whole)) << c.name;
        else
            EXPECT_FALSE(decodeEnvelope(c.frame, &whole)) << c.name;
        EXPECT_EQ(whole, c.reason) << c.name;
    }
    // A frame cut short, named by the records it had begun, as far as they
    // were read; one that never began a document, as JSON.
    const QByteArray whole = vehicle(fuel.arg(readingID(2), "41000"));
    const struct {
        qsizetype cut;
        QString named;
    } cuts[] = {{whole.indexOf("\"station\""), car + ", fuel entry of 1 Feb 2024: "},
                {whole.indexOf("\"make\""), QStringLiteral("vehicle: ")},
                {whole.indexOf("\"deletedVehicleIDs\"") + 22, QString()}};
    for (const auto &c : cuts)
        EXPECT_EQ(recognizeSyncDatum(whole.left(c.cut)).error,
                  c.named + "the document breaks off at byte " + QString::number(c.cut) + ".")
            << c.cut;
    EXPECT_EQ(recognizeSyncDatum("nothing").error.toStdString(),
              "The document is not valid JSON: Invalid value. (at byte 1).");
}

class SyncEnvelopeTest : public StoreTest {};

TEST_F(SyncEnvelopeTest, EmptyStoreGivesBothListsEmpty)
{
    DefaultsStore deletions(dir.filePath("prefs.json"));
    const DulvoSyncEnvelope e = DulvoSyncEnvelope::from({}, deletions);
    EXPECT_EQ(e.diagnosticReadingCount(), 0);
    EXPECT_EQ(*encodeEnvelope(e), QByteArray("{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":[],"
                                             "\"deletedVehicleIDs\":[]}"));
}

TEST_F(SyncEnvelopeTest, VehiclesRoundTripWithTheirRecordsAndTombstones)
{
    DefaultsStore deletions(dir.filePath("prefs.json"));
    const QUuid gone = QUuid::createUuid();
    VehicleDeletionStore::record({gone}, deletions);
    Vehicle *a = Build::vehicle(ctx());
    a->setPhotoData(photoBytes());
    a->setPurchasePrice(Decimal::parse("12345.678").value());
    for (int i = 0; i < 3; ++i)
        Build::reading(*a, DiagnosticReadingKind::tirePressure, DiagnosticComponent::tireFrontLeft, 2.4,
                       DiagnosticUnit::bar);
    InventoryItem *item = Build::item(*a);
    MaintenanceEvent *event = Build::maintenance(*a);
    auto *usage = ctx().create<InventoryUsage>(kTestNow, 1.0, 39000, QStringLiteral("filter"));
    usage->setItem(item);
    usage->setMaintenanceEvent(event);
    Build::fuel(*a);
    Build::compliance(*a);
    Build::shopping(*a);
    Build::planned(*a);
    Build::obd(*a);
    Vehicle *b = Build::vehicle(ctx(), QStringLiteral("Fiat"), QStringLiteral("Panda"));
    ctx().save();

    const DulvoSyncEnvelope e = DulvoSyncEnvelope::from({a, b}, deletions);
    EXPECT_EQ(e.diagnosticReadingCount(), 3);
    EXPECT_EQ(e.deletedVehicleIDs, std::vector<QUuid>{gone});
    const auto bytes = encodeEnvelope(e);
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->contains('\n'));
    EXPECT_TRUE(bytes->contains("\"purchasePrice\":12345.678"));
    // The vehicle without a photo has no photoData member at all.
    EXPECT_EQ(bytes->count("\"photoData\""), 1);
    QString error;
    const auto back = decodeEnvelope(*bytes, &error);
    ASSERT_TRUE(back) << error.toStdString();
    ASSERT_EQ(back->vehicles.size(), 2u);
    EXPECT_EQ(back->vehicles[0], e.vehicles[0]);
    EXPECT_EQ(back->vehicles[1], e.vehicles[1]);
    EXPECT_EQ(back->vehicles[0].photoData, a->photoData());
    EXPECT_FALSE(back->vehicles[1].photoData);
    EXPECT_EQ(back->vehicles[0].maintenance.at(0).usages.at(0).itemID, item->id());
}

TEST_F(SyncEnvelopeTest, NonFiniteNumberFailsTheEncoding)
{
    Vehicle *a = Build::vehicle(ctx());
    Build::fuel(*a)->setLiters(std::numeric_limits<double>::infinity());
    QString error;
    EXPECT_FALSE(encodeEnvelope(DulvoSyncEnvelope::from({a}, DefaultsStore(dir.filePath("p.json"))), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
