/*
 * Reads, checks, hashes and writes snapshots, each a sorted set of rows under a header that holds
 * their count and SHA-256. Parsed rows pass through SnapshotAssembly, which hashes them on arrival
 * as long as their keys strictly rise; finish() then gives them to Snapshot::fromRows, which
 * compares count and hash with the header. What is computed from the rows is kept in a shared
 * Derived, so it is worked out once. The id and the signed bytes both come from the header without
 * its signature, so they cover the rows through the hash.
 */
#include "snapshot.h"

#include "bytes.h"
#include "canonical_json.h"
#include "crypto_util.h"
#include "errors.h"
#include "json_read.h"

#include <botan/hash.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kuvra {
namespace {

using Json = nlohmann::json;

QString qText(const std::string &text) { return QString::fromStdString(text); }

QString sha256Hex(const Json &value)
{
    return QString::fromLatin1(bytes::toHex(hashOf({canonicalJsonBytes(value)})));
}

// True when a is at least as far as b for every author in b; an author missing from a counts as 0.
// With a = {x: 5}, b = {x: 3} gives true and b = {x: 3, y: 1} gives false. Authors found only in a
// do not matter.
bool reaches(const SnapshotMark::Cut &a, const SnapshotMark::Cut &b)
{
    for (const auto &[author, seq] : b) {
        const auto held = a.find(author);
        if ((held == a.end() ? 0 : held->second) < seq)
            return false;
    }
    return true;
}

Json cutToJson(const SnapshotMark::Cut &cut)
{
    Json json = Json::object();
    for (const auto &[author, seq] : cut)
        json[author.toStdString()] = seq;
    return json;
}

SnapshotMark::Cut cutFromJson(const Json &object, std::string_view key)
{
    const Json &json = json::requireObjectField(object, key);
    SnapshotMark::Cut cut;
    for (const auto &[author, seq] : json.items())
        cut[qText(author)] = json::requireInt(json, author);
    return cut;
}

void validateRow(const RowKey &key)
{
    requireTableName(key.table);
    if (key.row.isEmpty())
        throw ArgumentError("A snapshot row needs a row id", "row");
}

// The canonical text of this value and the output of appendCanonicalRow must stay equal, so a
// change to one needs the same change in the other.
Json rowToJson(const RowKey &key, const RowState &state)
{
    Json columns = Json::object();
    for (const auto &[name, column] : state.columns())
        columns[name.toStdString()] = Json::array({toJson(column.value), column.hlc.toString().toStdString()});
    return Json{{"t", key.table.toStdString()},
                {"r", key.row.toStdString()},
                {"c", std::move(columns)},
                {"d", state.deletedAt() ? Json(state.deletedAt()->toString().toStdString()) : Json(nullptr)}};
}

// canonicalJson (rowToJson (key, state)), written straight from the row: snapshots of a hundred
// thousand rows are hashed and stored this way, and a JSON value per row costs more than the rest.
void appendCanonicalRow(std::string &out, const RowKey &key, const RowState &state)
{
    std::vector<const RowState::Columns::value_type *> columns;
    columns.reserve(state.columns().size());
    for (const auto &entry : state.columns())
        columns.push_back(&entry);
    // The row may hold its columns in another order. Without the sort, equal rows could give
    // different text and so different hashes. Pointers are sorted so that no column is copied.
    std::sort(columns.begin(), columns.end(), [](const auto *a, const auto *b) { return a->first < b->first; });
    // Canonical JSON needs sorted keys, so the order c, d, r, t is fixed and a new field must go
    // in at its sorted place. A live row without columns reads
    // {"c":{},"d":null,"r":"a","t":"notes"}.
    out += "{\"c\":{";
    bool first = true;
    for (const auto *entry : columns) {
        if (!first)
            out += ',';
        first = false;
        appendCanonicalString(out, entry->first.toStdString());
        out += ":[";
        appendCanonicalValue(out, entry->second.value);
        out += ',';
        // No quotes are added around the stamp here, so appendCanonicalText has to write them
        // itself.
        entry->second.hlc.appendCanonicalText(out);
        out += ']';
    }
    out += "},\"d\":";
    if (state.deletedAt())
        state.deletedAt()->appendCanonicalText(out);
    else
        out += "null";
    out += ",\"r\":";
    appendCanonicalString(out, key.row.toStdString());
    out += ",\"t\":";
    appendCanonicalString(out, key.table.toStdString());
    out += '}';
}

std::pair<RowKey, RowState> rowFromJson(const Json &json)
{
    json::requireObject(json, "row");
    RowKey key{qText(json::requireString(json, "t")), qText(json::requireString(json, "r"))};
    validateRow(key);
    RowState::Columns columns;
    for (const auto &[name, pair] : json::requireObjectField(json, "c").items()) {
        const QString column = qText(name);
        requireColumnName(column);
        // The tests run left to right, so pair[1] is reached only when there are exactly two
        // elements.
        if (!pair.is_array() || pair.size() != 2 || !pair[1].is_string())
            throw TypeError("Column \"" + name + "\" is not a [value, stamp] pair");
        SyncValue value = syncValueFromJson(pair[0], column);
        columns.emplace_back(column, ColumnValue{std::move(value), Hlc::parse(qText(pair[1].get<std::string>()))});
    }
    std::optional<Hlc> deletedAt;
    if (const auto deleted = json::optionalString(json, "d"))
        deletedAt = Hlc::parse(qText(*deleted));
    return {std::move(key), RowState(std::move(columns), std::move(deletedAt))};
}

// SHA-256 of the canonical JSON of a list of rows, fed one row at a time in list order.
class RowsHasher {
public:
    // The opening bracket is hashed at once, so a hasher that gets no rows yields the hash of
    // "[]".
    RowsHasher() : hash_(Botan::HashFunction::create_or_throw("SHA-256")) { hash_->update('['); }

    void add(const RowKey &key, const RowState &state)
    {
        // One buffer serves every row; clearing it keeps its capacity, so most rows need no new
        // allocation.
        row_.clear();
        if (!first_)
            row_ += ',';
        first_ = false;
        appendCanonicalRow(row_, key, state);
        hash_->update(reinterpret_cast<const std::uint8_t *>(row_.data()), row_.size());
        // Counts the separating comma too. Rows of 40 and 50 bytes give 40 + 51, and bytes() then
        // reports 93 with the brackets.
        bytes_ += row_.size();
    }

    // The length of the hashed list's text, the brackets included.
    std::size_t bytes() const { return bytes_ + 2; }

    // To be called once, after the last add(): final() resets the hash, so a second call would not
    // cover the rows.
    QString finish()
    {
        hash_->update(']');
        const Botan::secure_vector<std::uint8_t> digest = hash_->final();
        return QString::fromLatin1(
            bytes::toHex(QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size()))));
    }

private:
    std::unique_ptr<Botan::HashFunction> hash_;
    bool first_ = true;
    std::string row_;
    std::size_t bytes_ = 0;
};

} // namespace

// A mark wins if its cut reaches the other's and goes further, whatever the times say. With equal
// cuts the later time wins, and with equal times neither does. Cuts such as {x: 2} and {y: 1} do
// not reach each other, so neither supersedes.
bool SnapshotMark::supersedes(const SnapshotMark &other) const
{
    if (!reaches(cut, other.cut))
        return false;
    if (reaches(other.cut, cut))
        return at > other.at;
    return true;
}

Json SnapshotMark::toJson() const
{
    return Json{{"id", id.toStdString()}, {"cut", cutToJson(cut)}, {"at", at}};
}

SnapshotMark SnapshotMark::fromJson(const Json &json)
{
    json::requireObject(json, "snapshot mark");
    return SnapshotMark{qText(json::requireString(json, "id")), cutFromJson(json, "cut"), json::requireInt(json, "at")};
}

// Results worked out from the rows. Const methods fill the optional fields on first use, through
// the shared pointer and without a lock, so that first use must not happen on two threads at once.
struct Snapshot::Derived {
    std::optional<Json> rowsJson;
    std::optional<QString> rowsHash;
    // The length of the rows' canonical text, known with the hash.
    std::optional<std::size_t> rowsBytes;
    std::optional<QString> id;
    std::optional<Hlc> newest;
    std::vector<QString> tables;

    // Takes one row's table and stamps into newest and tables; rows come sorted by table.
    void take(const RowKey &key, const RowState &state)
    {
        // Comparing with the last entry is enough because rows of one table are adjacent: notes/1,
        // notes/2, tasks/1 gives notes, tasks. Unsorted rows would list a table twice.
        if (tables.empty() || tables.back() != key.table)
            tables.push_back(key.table);
        for (const auto &entry : state.columns())
            consider(entry.second.hlc);
        if (state.deletedAt())
            consider(*state.deletedAt());
    }

    void consider(const Hlc &stamp)
    {
        if (!newest || stamp > *newest)
            newest = stamp;
    }
};

Snapshot::Snapshot(Fields fields) : f_(std::move(fields)), derived_(std::make_shared<Derived>())
{
    // The one walk over every row: what an install asks of the rows later is learnt here, not
    // on the event loop then.
    for (const auto &[key, state] : f_.rows) {
        validateRow(key);
        for (const auto &entry : state.columns())
            requireColumnName(entry.first);
        derived_->take(key, state);
    }
}

// Skips the walk, so the rows must already be validated and known must have taken exactly these
// rows. SnapshotAssembly meets both conditions when its rows came in order.
Snapshot::Snapshot(Fields fields, std::shared_ptr<Derived> known) : f_(std::move(fields)), derived_(std::move(known)) {}

Snapshot Snapshot::fromJson(const Json &json)
{
    json::requireObject(json, "snapshot");
    return fromParts(json::requireObjectField(json, "header"), json::requireArrayField(json, "rows"));
}

Snapshot Snapshot::fromParts(const Json &header, const Json &rows)
{
    json::requireObject(header, "snapshot header");
    if (!rows.is_array())
        throw TypeError("snapshot rows are not a list (" + json::kindName(rows) + ")");
    // Rows that come all at once are treated as a single batch, so both ways of reading share the
    // same checks.
    SnapshotAssembly assembly;
    assembly.add(rows);
    return std::move(assembly).finish(header);
}

namespace {

// The header's fields, without the rows, read in the order a reader reports their faults.
Snapshot::Fields headerFields(const Json &header)
{
    json::requireObject(header, "snapshot header");
    Snapshot::Fields fields;
    (void)json::optionalString(header, "sig");
    fields.v = json::requireInt(header, "v");
    fields.minApp = qText(json::requireString(header, "minApp"));
    fields.company = qText(json::requireString(header, "company"));
    const std::string scopeText = json::requireString(header, "scope");
    fields.signer = qText(json::requireString(header, "signer"));
    fields.cut = cutFromJson(header, "cut");
    if (const auto prev = json::optionalString(header, "prev"))
        fields.prev = qText(*prev);
    fields.at = json::requireInt(header, "at");

    // The scope's text is parsed last, so a missing or mistyped field elsewhere in the header is
    // reported before a malformed scope.
    const auto scope = SyncScope::tryParse(qText(scopeText));
    if (!scope)
        throw FormatError("Not a sync scope");
    fields.scope = *scope;
    return fields;
}

} // namespace

Snapshot Snapshot::fromRows(const Json &header, Rows rows, std::shared_ptr<Derived> known)
{
    Fields fields = headerFields(header);
    const std::optional<std::string> sigText = json::optionalString(header, "sig");
    fields.rows = std::move(rows);
    if (sigText)
        fields.sig = bytes::fromBase64Url(*sigText);

    // known is null when the rows arrived out of order. The other constructor then walks the
    // sorted map, and rowsHash() below hashes it afresh.
    Snapshot snapshot = known ? Snapshot(std::move(fields), std::move(known)) : Snapshot(std::move(fields));
    const auto countField = header.find("count");
    const auto rowsField = header.find("rows");
    // The count is taken from the map, where a repeated key is held once. A list of three rows
    // with one key twice leaves two rows, so a header that says 3 is refused.
    const bool countMatches = countField != header.end()
        && json::asInt(*countField) == std::int64_t(snapshot.rows().size());
    const bool hashMatches = rowsField != header.end() && rowsField->is_string()
        && qText(rowsField->get<std::string>()) == snapshot.rowsHash();
    if (!countMatches || !hashMatches)
        throw FormatError("A snapshot's rows don't match its header");
    // Everything the exchange will later hash must encode now, not halfway through an exchange.
    snapshot.id();
    return snapshot;
}

// Leaves this snapshot as it is. The derived values are copied, not shared, so what one of the two
// works out later does not show up in the other.
Snapshot Snapshot::withSignature(QByteArray sig) const
{
    Fields fields = f_;
    fields.sig = std::move(sig);
    Snapshot signedSnapshot(std::move(fields));
    // Nothing derived depends on the signature: the rows' hash and the rest carry over.
    *signedSnapshot.derived_ = *derived_;
    return signedSnapshot;
}

// Leaves out the signature on purpose: id() and signingBytes() are built on this value, and a
// signature cannot cover itself. Adding, dropping or renaming a field changes the id and makes
// existing signatures fail. The first call may walk every row through rowsHash().
Json Snapshot::header() const
{
    return Json{{"v", f_.v},
                {"minApp", f_.minApp.toStdString()},
                {"company", f_.company.toStdString()},
                {"scope", f_.scope.toString().toStdString()},
                {"signer", f_.signer.toStdString()},
                {"cut", cutToJson(f_.cut)},
                {"prev", f_.prev ? Json(f_.prev->toStdString()) : Json(nullptr)},
                {"at", f_.at},
                {"count", f_.rows.size()},
                {"rows", rowsHash().toStdString()}};
}

// The form that is stored and read back by fromRows; "sig" is absent, not null, while the snapshot
// is unsigned.
Json Snapshot::headerJson() const
{
    Json json = header();
    if (f_.sig)
        json["sig"] = bytes::toStdString(bytes::toBase64Url(*f_.sig));
    return json;
}

Json Snapshot::toJson() const { return Json{{"header", headerJson()}, {"rows", rowsJson()}}; }

// Builds the list once and returns a reference into Derived, which is valid only as long as a
// snapshot sharing it lives.
const Json &Snapshot::rowsJson() const
{
    if (!derived_->rowsJson) {
        // The map's order is already table, then id, by UTF-16 code units.
        Json rows = Json::array();
        for (const auto &[key, state] : f_.rows)
            rows.push_back(rowToJson(key, state));
        derived_->rowsJson = std::move(rows);
    }
    return *derived_->rowsJson;
}

const QString &Snapshot::rowsHash() const
{
    if (!derived_->rowsHash) {
        RowsHasher hasher;
        for (const auto &[key, state] : f_.rows)
            hasher.add(key, state);
        derived_->rowsHash = hasher.finish();
        // Set together with the hash, because toJsonText() takes its buffer size from it.
        derived_->rowsBytes = hasher.bytes();
    }
    return *derived_->rowsHash;
}

Json Snapshot::rowJson(const RowKey &key, const RowState &state) { return rowToJson(key, state); }

// Gives the canonical text of toJson() without a JSON value for each row; "header" sorts before
// "rows", so the order written here is the canonical one.
std::string Snapshot::toJsonText() const
{
    // Must come before the reserve: building the header calls rowsHash(), which also sets
    // rowsBytes.
    const std::string header = canonicalJson(headerJson());
    std::string text;
    // Sized once when the rows' length is known: a text of many megabytes grown by doubling
    // leaves every smaller buffer it outgrew in the process's memory.
    if (derived_->rowsBytes)
        text.reserve(header.size() + *derived_->rowsBytes + 32);
    // The fixed text comes to 21 characters, two of them the brackets that rowsBytes already
    // counts, so the 32 spare bytes are enough.
    text += "{\"header\":";
    text += header;
    text += ",\"rows\":[";
    bool first = true;
    for (const auto &[key, state] : f_.rows) {
        if (!first)
            text += ',';
        first = false;
        appendCanonicalRow(text, key, state);
    }
    text += "]}";
    return text;
}

const QString &Snapshot::id() const
{
    if (!derived_->id)
        derived_->id = sha256Hex(header());
    return *derived_->id;
}

QByteArray Snapshot::signingBytes() const { return signingLabel + canonicalJsonBytes(header()); }

SnapshotMark Snapshot::mark() const { return SnapshotMark{id(), f_.cut, f_.at}; }

const std::optional<Hlc> &Snapshot::newest() const
{
    return derived_->newest;
}

const std::vector<QString> &Snapshot::tables() const { return derived_->tables; }

// Gives the nested class declared in the header a body, while RowsHasher itself stays private to
// this source file.
class SnapshotAssembly::Hasher : public RowsHasher {};

SnapshotAssembly::SnapshotAssembly() : hasher_(std::make_unique<Hasher>()), known_(std::make_shared<Snapshot::Derived>()) {}
// Defaulted here and not in the header, because deleting the Hasher needs its complete type.
SnapshotAssembly::~SnapshotAssembly() = default;
SnapshotAssembly::SnapshotAssembly(SnapshotAssembly &&) noexcept = default;
SnapshotAssembly &SnapshotAssembly::operator=(SnapshotAssembly &&) noexcept = default;

// May be called once for each batch; order is judged across batches. A bad row does not throw
// here: it is kept for finish(), and later rows are counted but not read.
void SnapshotAssembly::add(const Json &rows)
{
    if (!rows.is_array())
        throw TypeError("snapshot rows are not a list (" + json::kindName(rows) + ")");
    for (const Json &row : rows) {
        ++received_;
        if (failure_)
            continue;
        std::optional<std::pair<RowKey, RowState>> read;
        try {
            read.emplace(rowFromJson(row));
        } catch (...) {
            // Reported once the header has been read, as reading it all at once would.
            failure_ = std::current_exception();
            rows_.clear();
            continue;
        }
        auto &[key, state] = *read;
        // In order means strictly after every row so far: then the list so far is the sorted,
        // distinct list the hash is defined over.
        if (ordered_ && !rows_.empty() && !(rows_.rbegin()->first < key))
            ordered_ = false;
        // Once ordered_ is false it stays false, and the hash so far is of no use. With keys a, c,
        // b, the hasher has seen a and c when b arrives, so finish() drops it. A repeated key also
        // counts as out of order, and its last row replaces the earlier one.
        if (ordered_) {
            hasher_->add(key, state);
            known_->take(key, state);
            // Has to follow the hasher and take(), since it moves the row away. The hint is exact
            // for rising keys, so no search of the map is needed.
            rows_.emplace_hint(rows_.end(), std::move(key), std::move(state));
        } else {
            rows_.insert_or_assign(std::move(key), std::move(state));
        }
    }
}

Snapshot SnapshotAssembly::finish(const Json &header) &&
{
    // Read only for its errors, so that a faulty header is reported before a faulty row; fromRows
    // reads the fields again for use.
    headerFields(header);
    if (failure_)
        std::rethrow_exception(failure_);
    std::shared_ptr<Snapshot::Derived> known;
    if (ordered_) {
        known = std::move(known_);
        known->rowsHash = hasher_->finish();
        known->rowsBytes = hasher_->bytes();
    }
    hasher_.reset();
    known_.reset();
    // known is null here if the rows were out of order, which makes fromRows work everything out
    // from the sorted map.
    return Snapshot::fromRows(header, std::move(rows_), std::move(known));
}

// Compares the fields and not the derived values, which may be filled in one and not yet in the
// other. The signature counts, so a signed copy differs from its unsigned original although their
// ids are equal.
bool Snapshot::operator==(const Snapshot &other) const
{
    return f_.v == other.f_.v && f_.minApp == other.f_.minApp && f_.company == other.f_.company
        && f_.scope == other.f_.scope && f_.signer == other.f_.signer && f_.cut == other.f_.cut
        && f_.prev == other.f_.prev && f_.at == other.f_.at && f_.rows == other.f_.rows && f_.sig == other.f_.sig;
}

} // namespace kuvra
