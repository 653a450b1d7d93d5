/*
 * Keeps a sequence number per scope and author in nested maps and converts them to and from a JSON
 * object of objects. advance() measures a new number against seqOf(), while fromJson() stores the
 * integers as they come.
 */
#include "version_vector.h"

#include "errors.h"
#include "json_read.h"

namespace kuvra {

std::int64_t VersionVector::seqOf(const SyncScope &scope, const QString &author) const
{
    const auto inScope = scopes_.find(scope);
    if (inScope == scopes_.end())
        return 0;
    const auto entry = inScope->second.find(author);
    return entry == inScope->second.end() ? 0 : entry->second;
}

void VersionVector::advance(const SyncScope &scope, const QString &author, std::int64_t seq)
{
    const std::int64_t current = seqOf(scope, author);
    // An unknown author counts as 0, so a first number of -1 throws, while 0 passes and stores an
    // entry that operator== tells apart from a missing one.
    if (seq < current)
        throw StateError(author.toStdString() + " in " + scope.toString().toStdString() + " is already at "
                         + std::to_string(current) + ", not " + std::to_string(seq));
    scopes_[scope][author] = seq;
}

nlohmann::json VersionVector::toJson() const
{
    nlohmann::json json = nlohmann::json::object();
    for (const auto &[scope, authors] : scopes_) {
        nlohmann::json inner = nlohmann::json::object();
        for (const auto &[author, seq] : authors)
            inner[author.toStdString()] = seq;
        json[scope.toString().toStdString()] = std::move(inner);
    }
    return json;
}

VersionVector VersionVector::fromJson(const nlohmann::json &json)
{
    json::requireObject(json, "version vector");
    Scopes scopes;
    for (const auto &[key, authorsJson] : json.items()) {
        const auto scope = SyncScope::tryParse(QString::fromStdString(key));
        if (!scope)
            throw FormatError("Not a sync scope");
        json::requireObject(authorsJson, "authors of " + key);
        Authors authors;
        for (const auto &[author, seq] : authorsJson.items())
            authors[QString::fromStdString(author)] = json::requireInt(authorsJson, author);
        // Should two keys parse to the same scope, the later one replaces the authors of the
        // earlier; they are not merged.
        scopes[*scope] = std::move(authors);
    }
    return VersionVector(std::move(scopes));
}

} // namespace kuvra
