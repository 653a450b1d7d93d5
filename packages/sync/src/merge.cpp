/*
 * Computes a row's next state from its arguments alone. Insert-only tables keep the row they
 * already hold; record tables compare stamps column by column and carry the newest delete stamp
 * beside the columns. mergeChange() applies one change, mergeRows() a whole state, and both rely
 * on overlay() for record columns.
 */
#include "merge.h"

namespace kuvra {
namespace {

// A missing stamp loses to a present one; two missing ones give none.
std::optional<Hlc> later(const std::optional<Hlc> &a, const std::optional<Hlc> &b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return *a > *b ? a : b;
}

bool insertOnly(const TableSpec &spec) { return spec.kind != MergeKind::record; }

RowState freshRow(const Change &change)
{
    RowState::Columns columns;
    for (const auto &[name, value] : change.cols())
        columns.emplace_back(name, ColumnValue{value, change.hlc()});
    return RowState(std::move(columns));
}

// Overlays newer columns onto base: a column is taken when base lacks it or holds it with an older
// stamp; on equal stamps base keeps its value, so the result never depends on arrival order.
RowState::Columns overlay(const RowState &base, const RowState::Columns &incoming)
{
    RowState::Columns columns = base.columns();
    for (const auto &[name, candidate] : incoming) {
        // The position found in base also fits columns, which starts as a copy of it and only
        // grows at the end.
        const qsizetype at = base.indexOf(name);
        if (at < 0)
            columns.emplace_back(name, candidate);
        else if (candidate.hlc > columns[at].second.hlc)
            columns[at].second = candidate;
    }
    return columns;
}

} // namespace

RowState mergeChange(const TableSpec &spec, const std::optional<RowState> &current, const Change &change)
{
    if (insertOnly(spec)) {
        if (change.op() != ChangeOp::insert)
            throw SyncViolation(change.table().toStdString() + " is insert-only (" + std::string(mergeKindName(spec.kind))
                                + "); got " + std::string(changeOpName(change.op())) + " on "
                                + change.row().toStdString());
        return current ? *current : freshRow(change);
    }
    if (change.op() == ChangeOp::remove) {
        // A delete may arrive before the row itself, so its stamp is kept even with no columns.
        if (!current)
            return RowState({}, change.hlc());
        return RowState(current->columns(), later(current->deletedAt(), change.hlc()));
    }
    if (!current)
        return freshRow(change);
    // Inserts and updates are treated alike here, and neither clears an earlier delete stamp.
    return RowState(overlay(*current, freshRow(change).columns()), current->deletedAt());
}

RowState mergeRows(const TableSpec &spec, const std::optional<RowState> &held, const RowState &other)
{
    if (!held)
        return bare(spec, other);
    if (insertOnly(spec))
        return *held;
    // Columns and delete stamps are joined first, so bare() judges the combined state and not
    // either side alone.
    return bare(spec, RowState(overlay(*held, other.columns()), later(held->deletedAt(), other.deletedAt())));
}

RowState bare(const TableSpec &spec, const RowState &state)
{
    if (spec.kind == MergeKind::record && !state.isLive())
        return RowState({}, state.deletedAt());
    return state;
}

} // namespace kuvra
