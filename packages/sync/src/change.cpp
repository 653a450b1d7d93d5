/*
 * Turns stamped row changes, and the numbered batches that carry them, into JSON and back, and
 * produces the bytes a batch signature covers. Both fromJson functions finish in the ordinary
 * constructors, so parsed and locally built objects meet the same rules. body() is the unsigned
 * form, toJson() adds the signature to it, and signingBytes() writes the same members directly as
 * text. A member added to body() or Change::toJson() therefore has to be added to signingBytes()
 * too, at its sorted place, or the two forms drift apart.
 */
#include "change.h"

#include "bytes.h"
#include "canonical_json.h"
#include "errors.h"
#include "json_read.h"

#include <limits>

namespace kuvra {
namespace {

using Json = nlohmann::json;

QString qText(const std::string &text) { return QString::fromStdString(text); }

// The checks that come before the columns, shared by the constructor and fromJson so that
// fromJson reports the same first failure as the constructor would.
void validateRowPart(const QString &table, const QString &row, ChangeOp op, bool hasColumns)
{
    requireTableName(table);
    if (row.isEmpty())
        throw ArgumentError("A change needs a row id", "row");
    // Only whether there are columns matters here, so fromJson can call this before it has parsed
    // a single column value.
    if (op == ChangeOp::remove && hasColumns)
        throw ArgumentError("A delete carries no columns", "cols");
}

} // namespace

std::string_view changeOpName(ChangeOp op)
{
    switch (op) {
    case ChangeOp::insert: return "insert";
    case ChangeOp::update: return "update";
    case ChangeOp::remove: return "delete";
    }
    // Covers a ChangeOp that holds none of the three enumerators, which a cast can produce.
    return "update";
}

ChangeOp changeOpFromName(std::string_view name)
{
    // Searches through changeOpName so that the spellings stay in one place: "delete" matches on
    // the third pass and gives ChangeOp::remove. The match is exact, so "Delete" throws. A new op
    // has to be added to this list as well as to the switch.
    for (const ChangeOp op : {ChangeOp::insert, ChangeOp::update, ChangeOp::remove}) {
        if (changeOpName(op) == name)
            return op;
    }
    throw ArgumentError("Not a change op", "op", std::string(name));
}

Change::Change(Hlc hlc, QString table, QString row, ChangeOp op, SyncColumns cols)
    : hlc_(std::move(hlc)), table_(std::move(table)), row_(std::move(row)), op_(op), cols_(std::move(cols))
{
    // Reads the members, because the parameters were already moved from in the initializer list.
    validateRowPart(table_, row_, op_, !cols_.empty());
    for (const auto &entry : cols_)
        requireColumnName(entry.first);
}

Json Change::toJson() const
{
    // A default Json is null, so without object() a delete would write null for "cols", where
    // fromJson asks for an object.
    Json cols = Json::object();
    // The call is qualified because plain toJson would find this member function, which takes no
    // argument.
    for (const auto &[name, value] : cols_)
        cols[name.toStdString()] = kuvra::toJson(value);
    return Json{{"hlc", hlc_.toString().toStdString()},
                {"table", table_.toStdString()},
                {"row", row_.toStdString()},
                {"op", std::string(changeOpName(op_))},
                {"cols", std::move(cols)}};
}

Change Change::fromJson(const Json &json)
{
    // The members are all fetched and type-checked before the stamp or the op is interpreted, so a
    // missing "cols" is reported ahead of a malformed "hlc".
    json::requireObject(json, "change");
    const std::string hlcText = json::requireString(json, "hlc");
    const QString table = qText(json::requireString(json, "table"));
    const QString row = qText(json::requireString(json, "row"));
    const std::string opName = json::requireString(json, "op");
    const Json &colsJson = json::requireObjectField(json, "cols");

    Hlc hlc = Hlc::parse(qText(hlcText));
    const ChangeOp op = changeOpFromName(opName);
    validateRowPart(table, row, op, !colsJson.empty());
    SyncColumns cols;
    for (const auto &[key, value] : colsJson.items()) {
        const QString name = qText(key);
        // Checked before the value is parsed, so a bad name is reported ahead of a bad value under
        // it.
        requireColumnName(name);
        cols.emplace(name, syncValueFromJson(value, name));
    }
    return Change(std::move(hlc), table, row, op, std::move(cols));
}

ChangeBatch::ChangeBatch(Fields fields) : f_(std::move(fields))
{
    if (f_.seqFrom < 1)
        throw ArgumentError("Sequence numbers start at 1", "seqFrom", std::to_string(f_.seqFrom));
    if (f_.changes.empty())
        throw ArgumentError("A batch carries changes", "changes");
    // Subtracting from the maximum avoids forming a sum that could overflow. With three changes
    // the largest accepted seqFrom is the maximum minus 2, which makes seqTo() exactly the
    // maximum. The empty check has to come first, since size() - 1 wraps around on an empty
    // vector.
    if (f_.seqFrom > std::numeric_limits<std::int64_t>::max() - std::int64_t(f_.changes.size() - 1))
        throw ArgumentError("Sequence numbers out of range", "seqFrom", std::to_string(f_.seqFrom));
}

Json ChangeBatch::body() const
{
    Json changes = Json::array();
    for (const Change &change : f_.changes)
        changes.push_back(change.toJson());
    // "to" is computed from seqFrom and the number of changes and has no field of its own;
    // fromJson reads it only to compare it with the same computation.
    return Json{{"v", f_.protocolVersion},
                {"minApp", f_.minApp.toStdString()},
                {"company", f_.company.toStdString()},
                {"scope", f_.scope.toString().toStdString()},
                {"author", f_.author.toStdString()},
                {"from", f_.seqFrom},
                {"to", seqTo()},
                {"changes", std::move(changes)}};
}

Json ChangeBatch::toJson() const
{
    Json json = body();
    if (f_.signature)
        json["sig"] = bytes::toStdString(bytes::toBase64Url(*f_.signature));
    return json;
}

ChangeBatch ChangeBatch::fromJson(const Json &json)
{
    json::requireObject(json, "batch");
    // Type-checked first but decoded after the changes, so a malformed change is reported ahead of
    // malformed signature text.
    const std::optional<std::string> sigText = json::optionalString(json, "sig");
    Fields fields;
    fields.protocolVersion = json::requireInt(json, "v");
    fields.minApp = qText(json::requireString(json, "minApp"));
    fields.company = qText(json::requireString(json, "company"));
    fields.scope = SyncScope::parse(qText(json::requireString(json, "scope")));
    fields.author = qText(json::requireString(json, "author"));
    fields.seqFrom = json::requireInt(json, "from");
    for (const Json &change : json::requireArrayField(json, "changes"))
        fields.changes.push_back(Change::fromJson(change));
    if (sigText)
        fields.signature = bytes::fromBase64Url(*sigText);

    // Built before "to" is compared, because the constructor ensures that there is a change and
    // that seqTo() does not overflow.
    ChangeBatch batch(std::move(fields));
    const auto toField = json.find("to");
    // A missing "to" becomes nullopt, which equals no number and so fails like a wrong one. With
    // "from" 5 and three changes, only 7 passes.
    const auto to = toField == json.end() ? std::nullopt : json::asInt(*toField);
    if (to != batch.seqTo())
        throw FormatError("Batch \"to\" does not match its changes");
    return batch;
}

// canonicalJsonBytes (body ()), written straight from the fields with the members in canonical
// order: every batch received is verified over these bytes, and a JSON value per change costs more
// than the signature check itself.
QByteArray ChangeBatch::signingBytes() const
{
    std::string out;
    // A capacity guess to save reallocations, 1760 bytes for ten changes; longer output still
    // grows as needed.
    out.reserve(160 + 160 * f_.changes.size());
    out += "{\"author\":";
    appendCanonicalString(out, f_.author.toStdString());
    out += ",\"changes\":[";
    bool firstChange = true;
    for (const Change &change : f_.changes) {
        out += firstChange ? "{\"cols\":{" : ",{\"cols\":{";
        firstChange = false;
        // Column names are sync identifiers (ASCII), so the map's order is the canonical one.
        bool firstColumn = true;
        for (const auto &[name, value] : change.cols()) {
            if (!firstColumn)
                out += ',';
            firstColumn = false;
            appendCanonicalString(out, name.toStdString());
            out += ':';
            appendCanonicalValue(out, value);
        }
        out += "},\"hlc\":";
        // No quotes are added here, so the stamp has to write its JSON string complete with them.
        change.hlc().appendCanonicalText(out);
        out += ",\"op\":";
        appendCanonicalString(out, changeOpName(change.op()));
        out += ",\"row\":";
        appendCanonicalString(out, change.row().toStdString());
        out += ",\"table\":";
        appendCanonicalString(out, change.table().toStdString());
        out += '}';
    }
    out += "],\"company\":";
    appendCanonicalString(out, f_.company.toStdString());
    out += ",\"from\":";
    appendCanonicalInteger(out, f_.seqFrom);
    out += ",\"minApp\":";
    appendCanonicalString(out, f_.minApp.toStdString());
    out += ",\"scope\":";
    appendCanonicalString(out, f_.scope.toString().toStdString());
    out += ",\"to\":";
    appendCanonicalInteger(out, seqTo());
    out += ",\"v\":";
    appendCanonicalInteger(out, f_.protocolVersion);
    out += '}';
    return QByteArray(out.data(), qsizetype(out.size()));
}

ChangeBatch ChangeBatch::withSignature(QByteArray signature) const
{
    // Works on a copy, so this batch stays as it was, and a signature already held is replaced in
    // the result. signingBytes() never reads the signature and therefore gives the same bytes
    // before and after.
    Fields fields = f_;
    fields.signature = std::move(signature);
    return ChangeBatch(std::move(fields));
}

bool ChangeBatch::operator==(const ChangeBatch &other) const
{
    // Fields has no equality of its own, so a new field has to be added to this list. The
    // signature counts: a signed batch differs from the same batch unsigned.
    return f_.protocolVersion == other.f_.protocolVersion && f_.minApp == other.f_.minApp
        && f_.company == other.f_.company && f_.scope == other.f_.scope && f_.author == other.f_.author
        && f_.seqFrom == other.f_.seqFrom && f_.changes == other.f_.changes && f_.signature == other.f_.signature;
}

} // namespace kuvra
