#pragma once

#include "sync/sync_scope.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <map>

namespace kuvra {

// Per scope and author, the last sequence number a replica has applied. Mutable.
class VersionVector {
public:
    using Authors = std::map<QString, std::int64_t>;
    using Scopes = std::map<SyncScope, Authors>;

    VersionVector() = default;
    explicit VersionVector(Scopes scopes) : scopes_(std::move(scopes)) {}

    const Scopes &scopes() const { return scopes_; }

    // 0 when nothing is known of the scope or the author.
    std::int64_t seqOf(const SyncScope &scope, const QString &author) const;
    // Numbers only rise (staying equal is allowed); StateError otherwise.
    void advance(const SyncScope &scope, const QString &author, std::int64_t seq);

    nlohmann::json toJson() const;
    // FormatError "Not a sync scope" for a key that is not a scope; TypeError for anything that is
    // not a map of authors to integers.
    static VersionVector fromJson(const nlohmann::json &json);

    bool operator==(const VersionVector &other) const = default;

private:
    Scopes scopes_;
};

} // namespace kuvra
