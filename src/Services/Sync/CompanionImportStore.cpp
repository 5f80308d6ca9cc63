#include "Services/Sync/CompanionImportStore.h"
#include "Platform/DefaultsStore.h"
namespace dulvo::CompanionImportStore {
bool importEnvelope(const DulvoSyncEnvelope &, ModelContext &, const std::vector<Vehicle *> &, const DefaultsStore &) { return true; }
bool importEnvelope(const DulvoSyncEnvelope &e, ModelContext &c, const std::vector<Vehicle *> &v) { return importEnvelope(e, c, v, DefaultsStore::standard()); }
}
