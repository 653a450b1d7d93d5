#pragma once

#include "sync/change.h"
#include "sync/errors.h"
#include "sync/manifest.h"
#include "sync/row_state.h"

#include <optional>

// Pure functions from a row's state and a change (or a second state) to the row's next state.
// For record tables they commute: any order of the same changes gives the same state.
namespace kuvra {

// An update or delete of an insert-only row.
KUVRA_DECLARE_ERROR(SyncViolation)

RowState mergeChange(const TableSpec &spec, const std::optional<RowState> &current, const Change &change);

// Folds another replica's state of a row into the held one.
RowState mergeRows(const TableSpec &spec, const std::optional<RowState> &held, const RowState &other);

// A dead record row keeps only its newest delete; anything else stays as it is.
RowState bare(const TableSpec &spec, const RowState &state);

} // namespace kuvra
