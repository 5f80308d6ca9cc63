// Replays the backup archive fuzz corpus (fuzz/corpus/backup_archive/*)
// through the code the libFuzzer target runs.

#include "../fuzz/backup_archive_target.h"
#include "support/CorpusReplay.h"

namespace {

TEST(FuzzCorpus, BackupArchive)
{
    dulvo::test::replayCorpus("backup_archive", dulvo::fuzz::backupArchive);
    // The seeds reach past the reader's refusals.
    const QByteArray full = dulvo::test::corpusFile("backup_archive", QStringLiteral("full.json"));
    ASSERT_FALSE(full.isEmpty());
    EXPECT_EQ(dulvo::BackupArchive::read(full).vehicles.size(), 1u);
}

} // namespace
