/*
 * Reads rows of the system tables into typed notices. SystemNotices::take picks the reader by
 * table name, each fromRow checks its columns through the require helpers, and the result is
 * appended to the list for that table. A column of the wrong kind raises TypeError and unusable
 * content raises FormatError; take adds the table and row id to either. Revocations and
 * IssuedSecret::newest then answer questions about the notices that were read.
 */
#include "system_notices.h"

#include "bytes.h"
#include "errors.h"
#include "json_read.h"

namespace kuvra {
namespace {

using Json = nlohmann::json;

// Null means the column is absent, while a column holding null gives a pointer to a monostate. The
// pointer leads into the row and is good only while that entry stays in place.
const SyncValue *find(const SyncColumns &row, const char *column)
{
    const auto it = row.find(QString::fromLatin1(column));
    return it == row.end() ? nullptr : &it->second;
}

[[noreturn]] void mistyped(const char *column, const char *kind)
{
    throw TypeError(std::string("Column \"") + column + "\" is not " + kind);
}

// An absent column, a null and a value of another kind all fail with the same TypeError.
QString requireText(const SyncColumns &row, const char *column)
{
    const SyncValue *value = find(row, column);
    if (!value || !std::holds_alternative<QString>(*value))
        mistyped(column, "text");
    return std::get<QString>(*value);
}

std::int64_t requireInt(const SyncColumns &row, const char *column)
{
    const SyncValue *value = find(row, column);
    if (!value || !std::holds_alternative<std::int64_t>(*value))
        mistyped(column, "an integer");
    return std::get<std::int64_t>(*value);
}

// Absent and null both mean none; any other kind is refused.
template<typename T>
void requireOptional(const SyncColumns &row, const char *column, const char *kind)
{
    const SyncValue *value = find(row, column);
    if (value && !std::holds_alternative<std::monostate>(*value) && !std::holds_alternative<T>(*value))
        mistyped(column, kind);
}

QDateTime utcMillis(std::int64_t millis) { return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC); }

Json parseColumnJson(const QString &text, const char *column)
{
    try {
        return json::parse(text.toUtf8());
    } catch (const FormatError &) {
        // Replaces the parser's own message with one that names the column, and keeps the
        // FormatError type that take catches.
        throw FormatError(std::string("Column \"") + column + "\" is not JSON");
    }
}

// A column that is absent or holds no text yields an empty map. Once there is text it must be a
// JSON object of integers: {"company":12} gives company 12, text that does not parse raises
// FormatError, and another shape raises TypeError. The scope keys stay plain text and are not
// checked against SyncScope.
std::map<QString, std::int64_t> honouredFrom(const SyncColumns &row)
{
    const SyncValue *value = find(row, "honoured");
    if (!value || !std::holds_alternative<QString>(*value))
        return {};
    const Json object = parseColumnJson(std::get<QString>(*value), "honoured");
    if (!object.is_object())
        mistyped("honoured", "a JSON object");
    std::map<QString, std::int64_t> honoured;
    for (const auto &[scope, seq] : object.items()) {
        const auto number = json::asInt(seq);
        // One member without an integer refuses the whole map, so a partly read one is never
        // returned.
        if (!number)
            mistyped("honoured", "a JSON object of sequence numbers");
        honoured.emplace(QString::fromStdString(scope), *number);
    }
    return honoured;
}

} // namespace

Revocation Revocation::fromRow(const SyncColumns &row)
{
    const QString kind = requireText(row, "kind");
    if (kind != u"device" && kind != u"approval")
        throw FormatError("Column \"kind\" is neither device nor approval");
    Revocation revocation;
    revocation.kind = kind == u"device" ? RevocationKind::device : RevocationKind::approval;
    revocation.device = requireText(row, "device");
    // These three calls only validate: their results are dropped, yet a row without "by" or "at",
    // or with a "reason" that is neither null nor text, is still refused.
    requireText(row, "by");
    requireInt(row, "at");
    requireOptional<QString>(row, "reason", "text");
    revocation.honoured = honouredFrom(row);
    return revocation;
}

const QSet<QString> &Revocations::devices() const
{
    // The set is built on the first call and kept for later ones, with approval revocations left
    // out. It is filled in a local first, so an exception midway leaves no partial set behind. The
    // returned reference points into this object.
    if (!devices_) {
        QSet<QString> devices;
        for (const Revocation &revocation : list_) {
            if (revocation.kind == RevocationKind::device)
                devices.insert(revocation.device);
        }
        devices_ = std::move(devices);
    }
    return *devices_;
}

// Works on a copy, so this object's list and any device set already built stay as they were.
// Entries are appended in order and duplicates are kept.
Revocations Revocations::plus(const std::vector<Revocation> &more) const
{
    std::vector<Revocation> list = list_;
    list.insert(list.end(), more.begin(), more.end());
    return Revocations(std::move(list));
}

IssuedSecret IssuedSecret::fromRow(const SyncColumns &row)
{
    const QString text = requireText(row, "secret");
    const std::int64_t generation = requireInt(row, "generation");
    requireInt(row, "at");
    requireOptional<std::int64_t>(row, "ended", "an integer");
    // Covers both the base64url decoding and the making of the secret. Their ArgumentError becomes
    // a FormatError, which take catches and prefixes with the table and row.
    try {
        return IssuedSecret{CompanySecret(bytes::fromBase64Url(text.toStdString()), generation)};
    } catch (const ArgumentError &error) {
        throw FormatError(error.message());
    }
}

std::optional<IssuedSecret> IssuedSecret::newest(std::optional<IssuedSecret> held,
                                                 const std::vector<IssuedSecret> &candidates)
{
    for (const IssuedSecret &candidate : candidates) {
        // On equal generations the later candidate wins. With generation 3 held and candidates 2,
        // 3 and 4, the 2 is passed over, the other 3 replaces the held one, and 4 is returned.
        // Without candidates the result is held itself, which may be none.
        if (!held || held->secret.generation() <= candidate.secret.generation())
            held = candidate;
    }
    return held;
}

MoveNotice MoveNotice::fromRow(const SyncColumns &row) { return MoveNotice{utcMillis(requireInt(row, "at"))}; }

HqNotice HqNotice::fromRow(const SyncColumns &row)
{
    HqNotice notice;
    notice.head = requireText(row, "head");
    const Json hosts = parseColumnJson(requireText(row, "hosts"), "hosts");
    if (!hosts.is_array())
        mistyped("hosts", "a JSON list");
    // An entry that is not a string is kept as its JSON text rather than refused, so the number 5
    // becomes "5".
    for (const Json &host : hosts)
        notice.hosts.append(QString::fromStdString(host.is_string() ? host.get<std::string>() : host.dump()));
    notice.at = utcMillis(requireInt(row, "at"));
    return notice;
}

// A table name that matches none of the four is passed over without an error. Each row is read in
// full before it is appended, so one that does not read leaves the lists unchanged.
void SystemNotices::take(const QString &table, const QString &rowId, const SyncColumns &values)
{
    const auto prefixed = [&](const KuvraError &error) {
        return table.toStdString() + " row " + rowId.toStdString() + " does not read: " + error.message();
    };
    try {
        if (table == u"sync_revocations")
            revocations.push_back(Revocation::fromRow(values));
        else if (table == u"sync_secrets")
            secrets.push_back(IssuedSecret::fromRow(values));
        else if (table == u"sync_moves")
            moves.push_back(MoveNotice::fromRow(values));
        else if (table == u"sync_hq")
            hq.push_back(HqNotice::fromRow(values));
    } catch (const TypeError &error) {
        // Each error is thrown again as its own type, so callers can still tell a wrong kind from
        // bad content.
        throw TypeError(prefixed(error));
    } catch (const FormatError &error) {
        throw FormatError(prefixed(error));
    }
}

} // namespace kuvra
