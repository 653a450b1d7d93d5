#pragma once

#include "sync/hlc.h"
#include "sync/sync_value.h"

#include <QHash>

#include <compare>
#include <optional>
#include <utility>
#include <vector>

namespace kuvra {

// A column's value and the stamp of the change that set it.
struct ColumnValue {
    SyncValue value;
    Hlc hlc;

    bool operator==(const ColumnValue &other) const = default;
};

// The merged state of one row. Columns keep the order in which they first appeared, which is the
// order they are written out in; equality ignores that order.
class RowState {
public:
    using Columns = std::vector<std::pair<QString, ColumnValue>>;

    RowState() = default;
    // ArgumentError when a column name appears twice.
    explicit RowState(Columns columns, std::optional<Hlc> deletedAt = std::nullopt);

    const Columns &columns() const { return columns_; }
    const std::optional<Hlc> &deletedAt() const { return deletedAt_; }

    const ColumnValue *column(const QString &name) const;
    // The column's position in columns(), or -1.
    qsizetype indexOf(const QString &name) const;

    // Not deleted, or written again after its newest delete.
    bool isLive() const;
    // Every column's value, also those older than the delete.
    SyncColumns values() const;

    bool operator==(const RowState &other) const;

private:
    // Rows of a few columns are searched in place; a table keeps hundreds of thousands of them,
    // and a hash per row would cost more memory than the row itself.
    static constexpr std::size_t indexedFrom = 12;

    Columns columns_;
    QHash<QString, qsizetype> positions_; // empty below indexedFrom columns
    std::optional<Hlc> deletedAt_;
};

// Where a row lives: its table and its id. Orders by table, then id, by UTF-16 code units.
struct RowKey {
    QString table;
    QString row;

    bool operator==(const RowKey &other) const = default;
    std::strong_ordering operator<=>(const RowKey &other) const;
};

} // namespace kuvra
