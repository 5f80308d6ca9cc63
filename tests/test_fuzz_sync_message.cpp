// Replays the sync message fuzz corpus (fuzz/corpus/sync_message/*) through
// the code the libFuzzer target runs.

#include "../fuzz/sync_message_target.h"
#include "support/CorpusReplay.h"

namespace {

TEST(FuzzCorpus, SyncMessage)
{
    dulvo::test::replayCorpus("sync_message", dulvo::fuzz::syncMessage);
    // The seeds reach past the reader's refusals.
    const QByteArray envelope = dulvo::test::corpusFile("sync_message", QStringLiteral("message_envelope.json"));
    ASSERT_FALSE(envelope.isEmpty());
    const dulvo::SyncDatum d = dulvo::recognizeSyncDatum(envelope);
    ASSERT_TRUE(d.envelope) << d.error.toStdString();
    EXPECT_EQ(d.envelope->vehicles.size(), 1u);
}

} // namespace
