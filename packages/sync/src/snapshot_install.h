#pragma once

#include "sync/change.h"
#include "sync/manifest.h"
#include "sync/row_state.h"
#include "sync/snapshot.h"

#include <map>
#include <vector>

namespace kuvra {

// The rows of a snapshot (none: no rows) with the given batches merged on top in order, each row
// then stripped to what its table keeps of it, so that a dead record row holds only its delete.
std::map<RowKey, RowState> fold(const SyncManifest &manifest, const Snapshot *snapshot,
                                const std::vector<ChangeBatch> &batches);

} // namespace kuvra
