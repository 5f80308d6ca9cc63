// The companion's documents: what one received frame is recognised as, and
// the envelope and vehicle snapshot written and read back.

#include "Models/ModelContext.h"
#include "Platform/DefaultsStore.h"
#include "Services/Sync/CompanionMessages.h"
#include "Services/Vehicles/VehicleDeletionStore.h"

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
        {"not JSON", "not json", K::unrecognised},
        {"empty", "", K::unrecognised},
        {"array", "[]", K::unrecognised},
        {"trailing garbage", envA + "x", K::unrecognised},
        {"too deep", QByteArray(40, '[') + QByteArray(40, ']'), K::unrecognised},
        {"deep inside an unknown member", envA.left(envA.size() - 1) + ",\"x\":" + QByteArray(40, '[') + QByteArray(40, ']') + "}", K::unrecognised},
        // The vehicles are read as they are parsed: only the array a reader
        // of the whole tree would read counts.
        {"vehicles twice, the first counts", "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":[" + syncVehicleJson(kVehicleA) + "],\"vehicles\":[" + syncVehicleJson(kVehicleA) + "," + syncVehicleJson(kVehicleB) + "]}", K::envelope, 1},
        {"vehicles not an array, then one", "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":5,\"vehicles\":[" + syncVehicleJson(kVehicleA) + "]}", K::unrecognised},
        {"a null vehicle", "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":[" + syncVehicleJson(kVehicleA) + ",null]}", K::unrecognised},
        {"a number for a vehicle", "{\"exportedAt\":\"2024-03-01T09:00:00Z\",\"vehicles\":[7]}", K::unrecognised},
        {"a second bad vehicle", syncEnvelopeJson({syncVehicleJson(kVehicleA), noReadings}), K::unrecognised},
        {"envelope twice, the first counts", "{\"kind\":\"envelope\",\"envelope\":" + envA + ",\"envelope\":" + syncEnvelopeJson({noReadings}) + "}", K::envelope, 1},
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
    a->setPhotoData(QByteArray("\x89PNG\0\x01", 6));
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
