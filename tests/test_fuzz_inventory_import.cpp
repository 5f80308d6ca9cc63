// Replays the inventory import fuzz corpus (fuzz/corpus/inventory_import/*)
// through the same code the libFuzzer target runs.

#include "../fuzz/inventory_import_target.h"
#include "support/CorpusReplay.h"

namespace {

TEST(FuzzCorpus, InventoryImport) { dulvo::test::replayCorpus("inventory_import", dulvo::fuzz::inventoryImport); }

} // namespace
