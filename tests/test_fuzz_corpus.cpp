// Replays the fuzz corpora of the CSV reader and the maintenance importers
// (fuzz/corpus/<target>/*) through the same code the libFuzzer targets run.

#include "../fuzz/fuzz_targets.h"
#include "../fuzz/maintenance_json_target.h"
#include "support/CorpusReplay.h"

namespace {

using dulvo::test::replayCorpus;

TEST(FuzzCorpus, CsvReader) { replayCorpus("csv_reader", dulvo::fuzz::csvReader); }
// Headers at their bounds and just past, built here rather than kept as
// files of a megabyte: read whole or in blocks, the reader agrees with the
// two-step reading on each, the refusals included.
TEST(FuzzCorpus, CsvReaderAtTheHeaderBounds)
{
    using dulvo::CsvReader::kMaxHeaderBytes;
    using dulvo::CsvReader::kMaxHeaderColumns;
    const QByteArray inputs[] = {
        "date" + QByteArray(kMaxHeaderColumns - 1, ',') + "\n2024-01-01\n",
        "date" + QByteArray(kMaxHeaderColumns, ',') + "\n2024-01-01\n",
        "date," + QByteArray(kMaxHeaderBytes - 5, 'x') + "\r\n2024-01-01\n",
        "date," + QByteArray(kMaxHeaderBytes - 4, 'x') + "\n2024-01-01\n",
        "date,\"" + QByteArray(kMaxHeaderBytes - 7, 'x') + "\"\n2024-01-01\n",
        "date,\"" + QByteArray(kMaxHeaderBytes, 'x'),           // a quote the header never closes
        "date" + QByteArray(kMaxHeaderColumns, ',') + "\"open", // the same, its last field one too many
        "date\n\"" + QByteArray(kMaxHeaderBytes, 'x'),         // below the header
    };
    for (const QByteArray &input : inputs) {
        SCOPED_TRACE(input.left(12).toStdString() + "… of " + std::to_string(input.size()) + " bytes");
        EXPECT_TRUE(dulvo::fuzz::csvReader(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size())));
    }
}

TEST(FuzzCorpus, MaintenanceCsv) { replayCorpus("maintenance_csv", dulvo::fuzz::maintenanceCsv); }
TEST(FuzzCorpus, MaintenanceJson) { replayCorpus("maintenance_json", dulvo::fuzz::maintenanceJsonRoundTrip); }

} // namespace
