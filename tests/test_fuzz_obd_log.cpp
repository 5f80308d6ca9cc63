// Replays the adapter-log fuzz corpus (fuzz/corpus/obd_log/*) through the
// same checks the libFuzzer target runs.

#include "../fuzz/obd_log_target.h"
#include "support/CorpusReplay.h"

namespace {

TEST(FuzzCorpus, ObdLog) { dulvo::test::replayCorpus("obd_log", dulvo::fuzz::obdLog); }

} // namespace
