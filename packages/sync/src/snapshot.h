#pragma once

#include "sync/row_state.h"
#include "sync/sync_scope.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kuvra {

// What a replica tells a peer about the snapshot it holds.
struct SnapshotMark {
    using Cut = std::map<QString, std::int64_t>;

    QString id;
    Cut cut;
    std::int64_t at = 0;

    // Reaches the other's cut; when both cuts reach each other, only a later "at" wins.
    bool supersedes(const SnapshotMark &other) const;

    nlohmann::json toJson() const;
    // TypeError for a missing or mistyped key.
    static SnapshotMark fromJson(const nlohmann::json &json);

    bool operator==(const SnapshotMark &other) const = default;
};

// The company head's signed compaction of one scope: every row of the scope's tables merged up to
// a cut (per author, the last sequence number folded in). Only ever received, never made here.
class Snapshot {
public:
    using Cut = SnapshotMark::Cut;
    using Rows = std::map<RowKey, RowState>;

    static inline const QByteArray signingLabel = QByteArrayLiteral("kuvra-sync-v1 snapshot");

    struct Fields {
        std::int64_t v = 1;
        QString minApp;
        QString company;
        SyncScope scope = SyncScope::company();
        QString signer;
        Cut cut;
        std::optional<QString> prev;
        std::int64_t at = 0;
        Rows rows;
        std::optional<QByteArray> sig;
    };

    // ArgumentError for a row whose table is not a sync identifier, whose id is empty or that
    // holds the reserved "id" column or a column that is not a sync identifier.
    explicit Snapshot(Fields fields);

    // {"header": ..., "rows": [...]}.
    static Snapshot fromJson(const nlohmann::json &json);
    // TypeError for missing or mistyped values, FormatError for a bad scope, stamp or signature
    // text or rows that don't match the header, ArgumentError for rows that do not validate.
    // The signature is not checked here.
    static Snapshot fromParts(const nlohmann::json &header, const nlohmann::json &rows);

    std::int64_t v() const { return f_.v; }
    const QString &minApp() const { return f_.minApp; }
    const QString &company() const { return f_.company; }
    const SyncScope &scope() const { return f_.scope; }
    const QString &signer() const { return f_.signer; }
    const Cut &cut() const { return f_.cut; }
    const std::optional<QString> &prev() const { return f_.prev; }
    std::int64_t at() const { return f_.at; }
    const Rows &rows() const { return f_.rows; }
    const std::optional<QByteArray> &sig() const { return f_.sig; }

    Snapshot withSignature(QByteArray sig) const;

    // Without "sig"; "prev" is always present, null when there is none.
    nlohmann::json header() const;
    // header() plus "sig" when signed.
    nlohmann::json headerJson() const;
    nlohmann::json toJson() const;

    // The rows sorted by table, then id, as {"t", "r", "c", "d"}. Built on first use and kept;
    // the snapshot's own work (hash, stored text, frames) never needs the whole list at once.
    const nlohmann::json &rowsJson() const;
    // One row as it appears in rowsJson().
    static nlohmann::json rowJson(const RowKey &key, const RowState &state);
    // toJson() as text, written row by row.
    std::string toJsonText() const;
    // Lower-case hex SHA-256 of the canonical JSON of rowsJson().
    const QString &rowsHash() const;
    // Lower-case hex SHA-256 of the canonical JSON of header().
    const QString &id() const;
    // The label followed by the canonical JSON of header().
    QByteArray signingBytes() const;
    SnapshotMark mark() const;
    // The greatest stamp of any column or delete, or none when no row carries one.
    const std::optional<Hlc> &newest() const;
    // The rows' distinct tables in the rows' order.
    const std::vector<QString> &tables() const;
    bool supersedes(const Snapshot &other) const { return mark().supersedes(other.mark()); }

    bool operator==(const Snapshot &other) const;

private:
    friend class SnapshotAssembly;
    struct Derived;

    // Rows already checked one by one as they were read, with what was learnt of them then.
    Snapshot(Fields fields, std::shared_ptr<Derived> known);
    // known: none when the rows are to be walked again.
    static Snapshot fromRows(const nlohmann::json &header, Rows rows, std::shared_ptr<Derived> known);

    Fields f_;
    // Computed on first use and shared by copies: the exchange hashes and compares one snapshot
    // many times.
    std::shared_ptr<Derived> derived_;
};

// A snapshot received in frames of rows: each row is read and hashed as it arrives and kept as
// a row state, so that the frames themselves can go. Rows that arrive in order (the order every
// sender keeps) are hashed once; any other order is hashed again from the sorted rows at the end.
class SnapshotAssembly {
public:
    SnapshotAssembly();
    ~SnapshotAssembly();
    SnapshotAssembly(SnapshotAssembly &&) noexcept;
    SnapshotAssembly &operator=(SnapshotAssembly &&) noexcept;

    // The rows of one frame; TypeError when it is not a list. A row that does not read is
    // reported by finish(); the rows after it are only counted.
    void add(const nlohmann::json &rows);
    // Rows received so far, repeats included.
    std::size_t received() const { return received_; }
    // Snapshot.fromParts (header, every row received), with its failures, without the list.
    Snapshot finish(const nlohmann::json &header) &&;

private:
    class Hasher;

    Snapshot::Rows rows_;
    std::size_t received_ = 0;
    bool ordered_ = true;
    std::exception_ptr failure_;
    std::unique_ptr<Hasher> hasher_;
    // What is learnt of the rows so far, while they come in order.
    std::shared_ptr<Snapshot::Derived> known_;
};

} // namespace kuvra
