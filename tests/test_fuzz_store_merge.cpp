// Replays the corpora of the backup restore and the companion merge
// (fuzz/corpus/backup_restore/*, fuzz/corpus/companion_merge/*) through the
// code their libFuzzer targets run.

#include "../fuzz/store_merge_targets.h"
#include "support/CorpusReplay.h"

namespace {

TEST(FuzzCorpus, BackupRestore) { dulvo::test::replayCorpus("backup_restore", dulvo::fuzz::backupRestore); }

TEST(FuzzCorpus, CompanionMerge) { dulvo::test::replayCorpus("companion_merge", dulvo::fuzz::companionMerge); }

} // namespace
