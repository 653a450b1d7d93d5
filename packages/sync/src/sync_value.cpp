/*
 * Checks the names of tables and columns and carries column values to and from JSON. There are two
 * ways out, toJson for a JSON value and appendCanonicalValue for text directly, and they must
 * render each kind alike. syncValueFromJson is the way back in and refuses what the variant cannot
 * hold.
 */
#include "sync_value.h"

#include "canonical_json.h"
#include "errors.h"
#include "json_read.h"

namespace kuvra {
namespace {

bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

bool isSyncIdentifier(const QString &name)
{
    constexpr qsizetype maxLength = 63;
    // The empty check has to come first, since name[0] is read right after it.
    if (name.isEmpty() || name.size() > maxLength)
        return false;
    if (!isAsciiLetter(name[0]) && name[0] != u'_')
        return false;
    // Letters are tested by ASCII range, so an accented letter such as "é" is refused anywhere in
    // the name.
    for (const QChar c : name) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'_')
            return false;
    }
    return true;
}

void requireTableName(const QString &name)
{
    if (!isSyncIdentifier(name))
        throw ArgumentError("Not a sync identifier", "table", name.toStdString());
}

void requireColumnName(const QString &name)
{
    if (!isSyncIdentifier(name) || name == reservedRowIdColumn)
        throw ArgumentError("Not a sync identifier, or the reserved row id column", "column", name.toStdString());
}

nlohmann::json toJson(const SyncValue &value)
{
    struct Writer {
        nlohmann::json operator()(std::monostate) const { return nullptr; }
        nlohmann::json operator()(bool b) const { return b; }
        nlohmann::json operator()(std::int64_t i) const { return i; }
        nlohmann::json operator()(const QString &s) const { return s.toStdString(); }
    };
    return std::visit(Writer{}, value);
}

// The final branch takes whatever is left to be text, so a further kind added to SyncValue needs
// its own branch here, or std::get throws.
void appendCanonicalValue(std::string &out, const SyncValue &value)
{
    if (std::holds_alternative<std::monostate>(value))
        out += "null";
    else if (const bool *flag = std::get_if<bool>(&value))
        out += *flag ? "true" : "false";
    else if (const std::int64_t *number = std::get_if<std::int64_t>(&value))
        appendCanonicalInteger(out, *number);
    else
        appendCanonicalString(out, std::get<QString>(value).toStdString());
}

SyncValue syncValueFromJson(const nlohmann::json &value, const QString &column)
{
    if (value.is_null())
        return std::monostate{};
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (const auto number = json::asInt(value))
        return *number;
    // The replace handler keeps dump from throwing on invalid UTF-8 inside an array or object,
    // which would hide the ArgumentError that names the column.
    throw ArgumentError("Column values are null, bool, int or String", column.toStdString(),
                        value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace kuvra
