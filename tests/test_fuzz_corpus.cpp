// Replays the fuzz corpora of the CSV reader and the maintenance importers
// (fuzz/corpus/<target>/*) through the same code the libFuzzer targets run.

#include "../fuzz/fuzz_targets.h"
#include "../fuzz/maintenance_json_target.h"
#include "support/CorpusReplay.h"

namespace {

using dulvo::test::replayCorpus;

TEST(FuzzCorpus, CsvReader) { replayCorpus("csv_reader", dulvo::fuzz::csvReader); }
TEST(FuzzCorpus, MaintenanceCsv) { replayCorpus("maintenance_csv", dulvo::fuzz::maintenanceCsv); }
TEST(FuzzCorpus, MaintenanceJson) { replayCorpus("maintenance_json", dulvo::fuzz::maintenanceJsonRoundTrip); }

} // namespace
