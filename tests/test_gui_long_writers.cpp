// A save in the window goes through while a long writer changes the store
// on its worker: the companion merge, the backup restore and the
// maintenance backfill at start, each started as the app starts it. A
// fill-up typed into the fuel tab's sheet and saved is stored while the
// writer still runs, not after it; once the writer has ended, both its
// records and the fill-up are there.

#include "Controllers/BackupController.h"
#include "Models/ModelContext.h"
#include "Platform/DefaultsStore.h"
#include "Services/Backup/BackupManager.h"
#include "Services/Common/ErrorReporter.h"
#include "Models/StoreReadConnection.h"
#include "Services/Maintenance/MaintenanceBackfill.h"
#include "Services/Settings/AppSettings.h"
#include "Services/Sync/CompanionPayload.h"
#include "Services/Sync/CompanionSyncController.h"
#include "Services/Sync/CompanionSyncService.h"
#include "Views/Fuel/FuelEntrySheet.h"
#include "Views/Fuel/FuelLogTab.h"

#include "support/FakePeerTransport.h"
#include "support/LongWriters.h"
#include "support/StoreFixture.h"
#include "support/WidgetSupport.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

using namespace dulvo;
using namespace dulvo::test;

namespace {

// Whether a writer of another connection has begun: it holds the store's
// write lock now, or has committed since the watch began. Seen from a
// connection of the watch's own that never waits for the lock.
class WriteWatch {
public:
    explicit WriteWatch(const QString &path)
    {
        EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        m_version = dataVersion();
    }
    ~WriteWatch() { sqlite3_close(m_db); }
    WriteWatch(const WriteWatch &) = delete;
    WriteWatch &operator=(const WriteWatch &) = delete;

    bool begun()
    {
        if (dataVersion() != m_version)
            return true;
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY)
            return true;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

private:
    qint64 dataVersion()
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr);
        const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    }

    sqlite3 *m_db = nullptr;
    qint64 m_version = -1;
};

// The vehicle `id` as `reader` sees it; null when it sees none.
Vehicle *vehicleWithID(ModelContext &reader, const QUuid &id)
{
    for (Vehicle *v : reader.fetch<Vehicle>())
        if (v->id() == id)
            return v;
    return nullptr;
}

// An envelope with one vehicle only the phone knows and its `fillUps`
// fill-ups, encoded, and that vehicle's id.
struct NewVehicleEnvelope {
    QByteArray bytes;
    QUuid added;
};
NewVehicleEnvelope phonesNewVehicle(int fillUps)
{
    DulvoSyncEnvelope envelope;
    envelope.exportedAt = kTestNow;
    envelope.vehicles = {unknownVehicle<DulvoVehicleSnapshot>(fillUps)};
    return {encodeEnvelope(envelope).value_or(QByteArray()), envelope.vehicles.front().id};
}

// A phone joined to the session's sync controller over a fake link: what it
// sends is merged as the app merges it.
struct Companion {
    Companion(ModelContainer &store, const DefaultsStore &defaults)
    {
        auto owned = std::make_unique<FakeTransport>();
        transport = owned.get();
        controller =
            std::make_unique<CompanionSyncController>(std::make_unique<CompanionSyncService>(std::move(owned)));
        controller->start(store, defaults);
        // The peer's next frame is read once the merge is over; a merge that
        // failed leaves its reason.
        transport->onResume = [this](const QString &) {
            merged = controller->service().lastImportProblem().isEmpty();
            finished = true;
        };
        transport->join(QStringLiteral("peer"), QStringLiteral("Ann's iPhone"));
    }
    // Once our envelope has gone out, which comes first.
    bool joined() { return QTest::qWaitFor([&] { return !transport->sent.empty(); }, 60'000); }
    void send(const QByteArray &bytes) { transport->receive(QStringLiteral("peer"), bytes); }

    FakeTransport *transport = nullptr;
    std::unique_ptr<CompanionSyncController> controller;
    bool finished = false, merged = false;
};

class LongWriterSaveTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        defaults = std::make_unique<DefaultsStore>(dir.filePath("defaults.json"));
        settings = std::make_unique<AppSettings>(*defaults);
        ours = Build::vehicle(ctx(), "Skoda", "Fabia", MileageUnit::miles, 1600);
        ctx().save();
        tab = std::make_unique<FuelLogTab>(ctx(), *settings, errors);
        tab->resize(900, 640);
        tab->show();
        tab->setVehicle(ours);
    }
    void TearDown() override
    {
        tab.reset();
        StoreTest::TearDown();
    }

    // Whether the store, read through a connection of its own, holds the
    // fill-up typed into the sheet.
    bool fillUpStored()
    {
        StoreReadConnection reader(path);
        const Vehicle *v = vehicleWithID(reader.context(), ours->id());
        if (!v)
            return false;
        const auto &entries = v->fuelEntries();
        return std::any_of(entries.begin(), entries.end(), [](const FuelEntry *f) {
            return f->mileage() == 1750 && f->cost() == *Decimal::parse("57.75");
        });
    }

    std::string reported() const
    {
        return errors.hasReport() ? errors.current()->message.toStdString() : std::string("no error reported");
    }

    // Runs `start`, which starts a writer as the app does and returns at
    // once; the writer sets `finished` when it is over. Once the writer is
    // seen writing, the user logs a fill-up in the fuel tab's sheet and
    // clicks Save. The fill-up must be stored while the writer has not
    // finished: `complete` tells, from a connection opened after the fill-up
    // was read back, whether the writer's whole work is there yet.
    void expectSaveStoredDuring(const std::function<void()> &start, const bool &finished,
                                const std::function<bool(ModelContext &)> &complete)
    {
        WriteWatch watch(path);
        start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished || watch.begun(); }, 60'000));
        ASSERT_FALSE(finished) << "the writer was over before it was seen writing";

        ASSERT_TRUE(click(tab->emptyStateAddButton()));
        FuelEntrySheet *sheet = tab->editor();
        ASSERT_NE(sheet, nullptr);
        typeInto(sheet->mileageField(), "1750");
        typeInto(sheet->litersField(), "38.5");
        typeInto(sheet->costField(), "57.75");
        ASSERT_TRUE(click(sheet->confirmButton()));

        std::optional<bool> writerOver;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (!fillUpStored())
                return false;
            StoreReadConnection later(path);
            writerOver = finished || complete(later.context());
            return true;
        }, 20'000)) << "the fill-up was not stored; " << reported();
        EXPECT_FALSE(*writerOver) << "the save waited for the writer";

        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 120'000));
        StoreReadConnection stored(path);
        EXPECT_TRUE(complete(stored.context()));
        EXPECT_TRUE(fillUpStored());
        EXPECT_EQ(tab->shownEntries().size(), 1u);
        EXPECT_FALSE(errors.hasReport()) << reported();
    }

    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppSettings> settings;
    ErrorReporter errors;
    Vehicle *ours = nullptr;
    std::unique_ptr<FuelLogTab> tab;
};

// Tens of thousands of fill-ups of a vehicle only the phone knows, received
// and merged through the session's sync controller.
TEST_F(LongWriterSaveTest, DuringACompanionMerge)
{
    constexpr int kFillUps = 200'000 / kWriterScale;
    const NewVehicleEnvelope sent = phonesNewVehicle(kFillUps);
    ASSERT_FALSE(sent.bytes.isEmpty());

    Companion phone(*container, *defaults);
    ASSERT_TRUE(phone.joined());

    expectSaveStoredDuring([&] { phone.send(sent.bytes); }, phone.finished,
                           [&](ModelContext &reader) {
                               const Vehicle *v = vehicleWithID(reader, sent.added);
                               return v && v->fuelEntries().size() == size_t(kFillUps);
                           });
    EXPECT_TRUE(phone.merged);
}

// A vehicle of tens of thousands of fill-ups that the phone deleted: the
// merge deletes it on its worker, a piece at a time, and the status line
// names it.
TEST_F(LongWriterSaveTest, DuringACompanionMergeThatDeletesAVehicle)
{
    constexpr int kFillUps = 100'000 / kWriterScale;
    Vehicle *doomed = Build::vehicle(ctx(), "Volkswagen", "Golf");
    for (int i = 0; i < kFillUps; ++i)
        Build::fuel(*doomed, kTestNow.addSecs(-3600 * (kFillUps - i)), 1000 + i);
    ctx().save();
    const QUuid doomedID = doomed->id();
    DulvoSyncEnvelope envelope;
    envelope.exportedAt = kTestNow;
    envelope.deletedVehicleIDs = {doomedID};
    const auto bytes = encodeEnvelope(envelope);
    ASSERT_TRUE(bytes);

    Companion phone(*container, *defaults);
    ASSERT_TRUE(phone.joined());

    expectSaveStoredDuring([&] { phone.send(*bytes); }, phone.finished,
                           [&](ModelContext &reader) { return vehicleWithID(reader, doomedID) == nullptr; });
    EXPECT_TRUE(phone.merged);
    EXPECT_EQ(vehicleWithID(ctx(), doomedID), nullptr);
    const QString summary = phone.controller->service().lastImportSummary();
    EXPECT_TRUE(summary.contains(QStringLiteral("\u201CVolkswagen Golf\u201D"))) << summary.toStdString();
}

// The app quits while a companion merge of tens of thousands of fill-ups
// runs: the sync controller goes as the app's end takes it, the merge stops
// at its next piece instead of running to its end, and the store keeps
// nothing of it. An envelope being encoded stops the same way.
TEST_F(LongWriterSaveTest, AMergeUnderWayStopsAsTheAppEndsAndKeepsNothing)
{
    constexpr int kFillUps = 200'000 / kWriterScale;
    const NewVehicleEnvelope sent = phonesNewVehicle(kFillUps);
    ASSERT_FALSE(sent.bytes.isEmpty());
    const int fillUpsBefore = rowCount("FuelEntry");

    Companion phone(*container, *defaults);
    ASSERT_TRUE(phone.joined());
    WriteWatch watch(path);
    phone.send(sent.bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return phone.finished || watch.begun(); }, 60'000));
    ASSERT_FALSE(phone.finished) << "the merge was over before it was seen writing";
    phone.controller.reset();
    EXPECT_FALSE(phone.finished);
    StoreReadConnection stored(path);
    EXPECT_EQ(vehicleWithID(stored.context(), sent.added), nullptr);
    EXPECT_EQ(rowCount("FuelEntry"), fillUpsBefore);
    EXPECT_EQ(rowCount("ProvisionalRows"), 0);

    WorkerThread::Control cancelled;
    cancelled.cancel();
    const CompanionPayload::Request request = CompanionPayload::request(path, *defaults);
    EXPECT_TRUE(CompanionPayload::encode(request));
    EXPECT_FALSE(CompanionPayload::encode(request, nullptr, std::numeric_limits<qint64>::max(), nullptr, &cancelled));
}

// A backup with a vehicle of tens of thousands of fill-ups, restored through
// File > Import Backup…'s controller while the fuel tab stays in use.
TEST_F(LongWriterSaveTest, DuringABackupRestore)
{
    constexpr int kFillUps = 200'000 / kWriterScale;
    const DulvoBackupVehicleSnapshot archived = unknownVehicle<DulvoBackupVehicleSnapshot>(kFillUps);
    const QString archive = dir.filePath("large.dulvoarchive.json");
    BackupManager::writeArchiveFile(archive, {archived}, kTestNow, "?", {});

    QWidget window; // the window the restore's progress shows over
    window.resize(400, 300);
    window.show();
    bool finished = false, restored = false;
    expectSaveStoredDuring(
        [&] {
            ASSERT_NE(BackupController::restoreFrom(ctx(), archive, &window, *settings, [&](bool ok) {
                restored = ok;
                finished = true;
            }),
                      nullptr);
        },
        finished,
        [&](ModelContext &reader) {
            const Vehicle *v = vehicleWithID(reader, archived.id);
            return v && v->fuelEntries().size() == size_t(kFillUps);
        });
    EXPECT_TRUE(restored);
}

// The repair at start of tens of thousands of maintenance records, each
// changed in place.
TEST_F(LongWriterSaveTest, DuringTheMaintenanceBackfill)
{
    recordsToRepair(*Build::vehicle(ctx()), 40'000 / kWriterScale);
    ctx().save();
    bool finished = false;
    expectSaveStoredDuring([&] { MaintenanceBackfill::start(ctx(), *defaults, [&] { finished = true; }); },
                           finished, [](ModelContext &reader) {
                               const auto records = reader.fetch<MaintenanceEvent>();
                               return !records.empty()
                                      && std::all_of(records.begin(), records.end(),
                                                     [](const MaintenanceEvent *e) { return repaired(*e); });
                           });
    EXPECT_EQ(defaults->integer(MaintenanceBackfill::markerKey()), MaintenanceBackfill::currentVersion);
}

} // namespace

namespace {

// The app ends while the repair at start runs: the context goes, and its
// job with it; the repair stops at its next record rather than running to
// its end, keeps nothing, and leaves itself for the next start.
TEST_F(LongWriterSaveTest, TheBackfillStopsAsTheAppEndsAndKeepsNothing)
{
    recordsToRepair(*Build::vehicle(ctx()), 40'000 / kWriterScale);
    ctx().save();
    WriteWatch watch(path);
    bool finished = false;
    MaintenanceBackfill::start(ctx(), *defaults, [&] { finished = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished || watch.begun(); }, 60'000));
    ASSERT_FALSE(finished) << "the repair was over before it was seen writing";
    tab.reset();
    container.reset(); // the app's end
    EXPECT_FALSE(finished);
    StoreReadConnection stored(path);
    const auto records = stored.context().fetch<MaintenanceEvent>();
    EXPECT_TRUE(std::none_of(records.begin(), records.end(), [](const MaintenanceEvent *e) { return repaired(*e); }));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM MaintenanceEvent_before", -1, &st, nullptr);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 0) << "the write was left to the next start to undo";
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_FALSE(defaults->integer(MaintenanceBackfill::markerKey()).has_value());
}

} // namespace
