#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace kuvra {

// A replicated column's value: null, bool, integer or text. Real numbers are not replicated.
using SyncValue = std::variant<std::monostate, bool, std::int64_t, QString>;

// A change's columns by name.
using SyncColumns = std::map<QString, SyncValue>;

// Table and column names: an ASCII letter or underscore, then at most 62 letters, digits or
// underscores, so that they can stand in SQL as they are.
bool isSyncIdentifier(const QString &name);

// "id" holds the row id and is never one of a change's columns.
inline const QString reservedRowIdColumn = QStringLiteral("id");

// ArgumentError "Not a sync identifier" (argument "table") unless name is a sync identifier.
void requireTableName(const QString &name);
// ArgumentError (argument "column") unless name is a sync identifier other than "id".
void requireColumnName(const QString &name);

nlohmann::json toJson(const SyncValue &value);
// Appends canonicalJson (toJson (value)) without building the JSON value, with its failures.
void appendCanonicalValue(std::string &out, const SyncValue &value);
// ArgumentError naming the column for anything but null, bool, an integer or text.
SyncValue syncValueFromJson(const nlohmann::json &value, const QString &column);

} // namespace kuvra
