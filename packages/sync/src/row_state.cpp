/*
 * Keeps a row's merged columns with its delete stamp, and answers lookups, liveness and equality
 * from them. The constructor refuses repeated names and, from indexedFrom columns on, also fills a
 * hash from name to position. Lookups go through indexOf, which chooses between scan and hash by
 * the same size test, so the two must stay in step.
 */
#include "row_state.h"

#include "errors.h"

#include <algorithm>

namespace kuvra {

RowState::RowState(Columns columns, std::optional<Hlc> deletedAt)
    : columns_(std::move(columns)), deletedAt_(std::move(deletedAt))
{
    // Eleven columns cost at most 55 comparisons here. positions_ stays empty, so a hash lookup at
    // these sizes would find nothing.
    if (columns_.size() < indexedFrom) {
        for (std::size_t i = 1; i < columns_.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (columns_[j].first == columns_[i].first)
                    throw ArgumentError("A row holds each column once", "columns", columns_[i].first.toStdString());
            }
        }
        return;
    }
    positions_.reserve(columns_.size());
    for (qsizetype i = 0; i < qsizetype(columns_.size()); ++i) {
        if (positions_.contains(columns_[i].first))
            throw ArgumentError("A row holds each column once", "columns", columns_[i].first.toStdString());
        positions_.insert(columns_[i].first, i);
    }
}

qsizetype RowState::indexOf(const QString &name) const
{
    if (columns_.size() >= indexedFrom)
        return positions_.value(name, -1);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].first == name)
            return qsizetype(i);
    }
    return -1;
}

const ColumnValue *RowState::column(const QString &name) const
{
    const qsizetype at = indexOf(name);
    return at < 0 ? nullptr : &columns_[std::size_t(at)].second;
}

bool RowState::isLive() const
{
    if (!deletedAt_)
        return true;
    // Strictly later: a column stamped exactly at the delete does not revive the row, and a
    // deleted row without columns stays dead.
    return std::any_of(columns_.begin(), columns_.end(),
                       [&](const auto &entry) { return entry.second.hlc > *deletedAt_; });
}

SyncColumns RowState::values() const
{
    SyncColumns values;
    for (const auto &[name, column] : columns_)
        values.emplace(name, column.value);
    return values;
}

bool RowState::operator==(const RowState &other) const
{
    if (deletedAt_ != other.deletedAt_ || columns_.size() != other.columns_.size())
        return false;
    // Sizes match and names are unique, so finding each column on the other side is enough; no
    // reverse check is needed.
    return std::all_of(columns_.begin(), columns_.end(), [&](const auto &entry) {
        const ColumnValue *theirs = other.column(entry.first);
        return theirs && *theirs == entry.second;
    });
}

std::strong_ordering RowKey::operator<=>(const RowKey &other) const
{
    if (const int byTable = QString::compare(table, other.table, Qt::CaseSensitive); byTable != 0)
        return byTable <=> 0;
    return QString::compare(row, other.row, Qt::CaseSensitive) <=> 0;
}

} // namespace kuvra
