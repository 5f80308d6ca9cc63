// Replays the corpora of the backup restore and the companion merge
// (fuzz/corpus/backup_restore/*, fuzz/corpus/companion_merge/*) through the
// code their libFuzzer targets run, and checks that the seeds reach the
// store and that the targets' own checks hold when the store refuses.

#include "../fuzz/store_merge_targets.h"
#include "support/CorpusReplay.h"
#include "support/StoreFixture.h"

namespace {

using dulvo::fuzz::FuzzStore;
using dulvo::fuzz::Merged;

TEST(FuzzCorpus, BackupRestore) { dulvo::test::replayCorpus("backup_restore", dulvo::fuzz::backupRestore); }

TEST(FuzzCorpus, CompanionMerge) { dulvo::test::replayCorpus("companion_merge", dulvo::fuzz::companionMerge); }

struct Seed {
    const char *target;
    const char *file;
    Merged expected;
};

Merged runSeed(FuzzStore &store, const Seed &seed)
{
    const QByteArray bytes = dulvo::test::corpusFile(seed.target, QString::fromLatin1(seed.file));
    EXPECT_FALSE(bytes.isEmpty()) << seed.file;
    return QByteArray(seed.target) == "backup_restore" ? dulvo::fuzz::restoreInto(store, bytes)
                                                       : dulvo::fuzz::mergeInto(store, bytes);
}

// The seeds made by the app's writers reach past the readers into the store;
// the broken ones stop at the reader.
TEST(FuzzStoreMerge, SeedsReachTheStore)
{
    const Seed seeds[] = {
        {"backup_restore", "three_vehicles.json", Merged::merged},
        {"backup_restore", "full.json", Merged::merged},
        {"backup_restore", "repeated_ids.json", Merged::merged},
        {"backup_restore", "truncated.json", Merged::notRead},
        {"companion_merge", "three_vehicles.json", Merged::merged},
        {"companion_merge", "one_deleted.json", Merged::merged},
        {"companion_merge", "request.json", Merged::notRead},
    };
    for (const Seed &seed : seeds) {
        FuzzStore store(dulvo::fuzz::twoVehicles);
        EXPECT_EQ(runSeed(store, seed), seed.expected) << seed.target << "/" << seed.file;
    }
}

// A merge the store refuses half-way (a new fuel entry cannot be written)
// is refused whole, and the targets find the store as it was.
TEST(FuzzStoreMerge, RefusedMergeLeavesTheStoreAsItWas)
{
    for (const Seed &seed : {Seed{"backup_restore", "three_vehicles.json", Merged::refused},
                             Seed{"companion_merge", "three_vehicles.json", Merged::refused}}) {
        FuzzStore store(dulvo::fuzz::twoVehicles);
        const QByteArray before = store.dump();
        {
            dulvo::test::WriteFailure failure(dulvo::test::WriteFailure::EveryConnection{}, store.container(),
                                              "FuelEntry");
            EXPECT_EQ(runSeed(store, seed), seed.expected) << seed.target;
        }
        EXPECT_EQ(store.dump(), before) << seed.target;
    }
}

} // namespace
