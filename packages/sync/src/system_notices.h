#pragma once

#include "sync/company_secret.h"
#include "sync/sync_value.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// What the company tells every till through the replicated system tables, read from the live rows
// of those tables. Each reader fails with TypeError for a missing or mistyped column and with
// FormatError for a column whose text does not decode.
namespace kuvra {

enum class RevocationKind { device, approval };

// A live row of sync_revocations.
struct Revocation {
    RevocationKind kind = RevocationKind::device;
    QString device;
    // Per scope text, the last sequence number of the device still accepted in that scope.
    std::map<QString, std::int64_t> honoured;

    static Revocation fromRow(const SyncColumns &row);

    bool operator==(const Revocation &) const = default;
};

class Revocations {
public:
    Revocations() = default;

    const std::vector<Revocation> &list() const { return list_; }
    // The devices that some device revocation names.
    const QSet<QString> &devices() const;

    Revocations plus(const std::vector<Revocation> &more) const;

private:
    explicit Revocations(std::vector<Revocation> list) : list_(std::move(list)) {}

    std::vector<Revocation> list_;
    mutable std::optional<QSet<QString>> devices_;
};

// A live row of sync_secrets.
struct IssuedSecret {
    CompanySecret secret;

    static IssuedSecret fromRow(const SyncColumns &row);
    // The candidate replaces the held one unless the held one has a strictly greater
    // generation, so among equal generations the later one wins.
    static std::optional<IssuedSecret> newest(std::optional<IssuedSecret> held, const std::vector<IssuedSecret> &candidates);

    bool operator==(const IssuedSecret &) const = default;
};

// A live row of sync_moves: the company is moving this till.
struct MoveNotice {
    QDateTime at;

    static MoveNotice fromRow(const SyncColumns &row);

    bool operator==(const MoveNotice &) const = default;
};

// A live row of sync_hq: where the Head can be reached.
struct HqNotice {
    QString head;
    QStringList hosts;
    QDateTime at;

    static HqNotice fromRow(const SyncColumns &row);

    bool operator==(const HqNotice &) const = default;
};

// The notices among a set of rows, in the order the rows were taken.
struct SystemNotices {
    std::vector<Revocation> revocations;
    std::vector<IssuedSecret> secrets;
    std::vector<MoveNotice> moves;
    std::vector<HqNotice> hq;

    // Reads a live row of a system table and keeps its notice; rows of other tables are skipped.
    // A row that does not read fails with its error kind and a message naming the table and row.
    void take(const QString &table, const QString &rowId, const SyncColumns &values);
};

} // namespace kuvra
