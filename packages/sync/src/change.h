#pragma once

#include "sync/hlc.h"
#include "sync/sync_scope.h"
#include "sync/sync_value.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <optional>
#include <string_view>
#include <vector>

namespace kuvra {

enum class ChangeOp { insert, update, remove };

// "insert", "update", "delete".
std::string_view changeOpName(ChangeOp op);
// ArgumentError (argument "op") for any other name.
ChangeOp changeOpFromName(std::string_view name);

// One row write asked of the replica. A delete carries no columns.
struct LocalWrite {
    QString table;
    QString id;
    ChangeOp op = ChangeOp::update;
    SyncColumns columns;

    bool operator==(const LocalWrite &other) const = default;
};

// One stamped row change. Construction checks the table and column names, the row id and that a
// delete carries no columns, and fails with ArgumentError.
class Change {
public:
    Change(Hlc hlc, QString table, QString row, ChangeOp op, SyncColumns cols = {});

    const Hlc &hlc() const { return hlc_; }
    const QString &table() const { return table_; }
    const QString &row() const { return row_; }
    ChangeOp op() const { return op_; }
    const SyncColumns &cols() const { return cols_; }

    nlohmann::json toJson() const;
    // TypeError for a missing or mistyped key, FormatError for a bad stamp, ArgumentError for a
    // change that does not validate.
    static Change fromJson(const nlohmann::json &json);

    bool operator==(const Change &other) const = default;

private:
    Hlc hlc_;
    QString table_;
    QString row_;
    ChangeOp op_;
    SyncColumns cols_;
};

// Consecutive changes of one author in one scope, numbered seqFrom, seqFrom + 1, ... and signed by
// the author over the canonical JSON of its body.
class ChangeBatch {
public:
    static constexpr std::int64_t currentProtocolVersion = 1;

    struct Fields {
        std::int64_t protocolVersion = currentProtocolVersion;
        QString minApp;
        QString company;
        SyncScope scope = SyncScope::company();
        QString author;
        std::int64_t seqFrom = 1;
        std::vector<Change> changes;
        std::optional<QByteArray> signature;
    };

    // ArgumentError when seqFrom is below 1 (or so large that seqTo would not fit) or there are
    // no changes.
    explicit ChangeBatch(Fields fields);

    std::int64_t protocolVersion() const { return f_.protocolVersion; }
    const QString &minApp() const { return f_.minApp; }
    const QString &company() const { return f_.company; }
    const SyncScope &scope() const { return f_.scope; }
    const QString &author() const { return f_.author; }
    std::int64_t seqFrom() const { return f_.seqFrom; }
    std::int64_t seqTo() const { return f_.seqFrom + std::int64_t(f_.changes.size()) - 1; }
    const std::vector<Change> &changes() const { return f_.changes; }
    const std::optional<QByteArray> &signature() const { return f_.signature; }

    // Everything but "sig".
    nlohmann::json body() const;
    // body() plus "sig" when signed.
    nlohmann::json toJson() const;
    // TypeError for a missing or mistyped key; FormatError for a bad scope, stamp, signature text
    // or a "to" that does not match; ArgumentError for changes or numbers that do not validate.
    static ChangeBatch fromJson(const nlohmann::json &json);

    // The canonical JSON of body(), with no label in front.
    QByteArray signingBytes() const;
    ChangeBatch withSignature(QByteArray signature) const;

    bool operator==(const ChangeBatch &other) const;

private:
    Fields f_;
};

} // namespace kuvra
