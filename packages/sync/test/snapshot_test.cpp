/*
 * Checks how a snapshot of rows is hashed, identified, signed, written as JSON, read back and
 * refused, and which of two snapshots supersedes the other. Many tests start from goldenFields(),
 * whose rows hash and id are pinned by two constants, so a changed fixture value or canonical form
 * breaks several of them at once. The refusal tests take the JSON of a good snapshot, spoil one
 * part and expect a given class of error from fromParts or fromJson. The table of marks near the
 * end works on cuts and times alone, without rows.
 */
#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/crypto_util.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/manifest.h"
#include "sync/signing.h"
#include "sync/snapshot.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::runTask;

// The text holds the three parts that the Hlc constructor takes further down: a number padded to
// 15 digits, a counter padded to five, and a node name that may hold dashes itself, as head-hq
// does.
Hlc stamp(const char *text) { return Hlc::parse(QString::fromLatin1(text)); }

// Golden values below were computed apart from this code, over the same rows.
Snapshot::Fields goldenFields()
{
    Snapshot::Fields fields;
    fields.minApp = "1.2.0";
    fields.company = "co-1";
    fields.scope = SyncScope::kiosk("b1");
    fields.signer = "head-hq";
    // The cut is given here, while the header's count is taken from the rows; that both are 3 is
    // chance.
    fields.cut = {{"pos-a", 3}};
    fields.at = 1'767'225'600'000;
    const Hlc byHead = stamp("001767225600001-00002-head-hq");
    const Hlc byTill = stamp("001767225600000-00000-pos-a");
    // The rows are listed as punches, r1, r0 but come out of the snapshot as r0, r1, punches. r0
    // has no columns, only a delete stamp, and that stamp (…005) is later than the stamp of any
    // column, so newest() gives it only if delete stamps count too.
    fields.rows = {
        {RowKey{"punches", "pos-a:1"}, RowState({{"kind", ColumnValue{QStringLiteral("in"), byTill}}})},
        {RowKey{"items", "r1"},
         RowState({{"name", ColumnValue{QStringLiteral("Kopi"), byHead}},
                   {"price", ColumnValue{std::int64_t{15000}, byHead}},
                   {"void", ColumnValue{false, byTill}},
                   {"note", ColumnValue{std::monostate{}, byTill}}})},
        {RowKey{"items", "r0"}, RowState({}, stamp("001767225600005-00000-head-hq"))},
    };
    return fields;
}

// This hash covers the rows alone. The id below also moves with the header, so a change to a field
// such as prev or at leaves this one as it is.
const char *const goldenRowsHash = "aa0f3258516eaed31ddf4798f73a685f9bcd3455f4d8007792279d39c93122e1";
const char *const goldenId = "d5d5d43e5811a6b18850f2c50b0ba1337c4d310e6c05bf167c156de6b37a01f9";

TEST(Snapshot, HeaderRowsHashAndIdMatchTheGoldenValues)
{
    const Snapshot snapshot(goldenFields());
    EXPECT_EQ(snapshot.rowsHash(), goldenRowsHash);
    EXPECT_EQ(snapshot.id(), goldenId);
    // The canonical text has its keys in sorted order and no spaces. A prev that was not set is
    // written as null rather than left out, and an unsigned snapshot has no sig key.
    EXPECT_EQ(canonicalJson(snapshot.header()),
              std::string(R"({"at":1767225600000,"company":"co-1","count":3,"cut":{"pos-a":3},"minApp":"1.2.0",)")
                  + R"("prev":null,"rows":")" + goldenRowsHash
                  + R"(","scope":"kiosk:b1","signer":"head-hq","v":1})");
    // Only the header is signed. The rows are covered through the hash inside it, which is why
    // reading a snapshot must compare the rows with that hash.
    EXPECT_EQ(snapshot.signingBytes(), "kuvra-sync-v1 snapshot" + canonicalJsonBytes(snapshot.header()));
    // Sorted by table, then row id.
    EXPECT_EQ(snapshot.rowsJson()[0]["r"], "r0");
    EXPECT_EQ(snapshot.rowsJson()[2]["t"], "punches");
    // Index 1 is the live row r1: its delete stamp is written as null, not left out.
    EXPECT_TRUE(snapshot.rowsJson()[1]["d"].is_null());
    EXPECT_EQ(snapshot.newest(), stamp("001767225600005-00000-head-hq"));
}

TEST(Snapshot, EmptySnapshotHashesTheEmptyList)
{
    Snapshot::Fields fields = goldenFields();
    fields.rows.clear();
    const Snapshot empty(fields);
    // This is the hash of the two characters [], not of empty input, so an empty snapshot still
    // has a definite rows hash.
    EXPECT_EQ(empty.rowsHash(), "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");
    EXPECT_EQ(empty.header()["count"], 0);
    // With no rows there is no stamp to give, so newest() comes back empty.
    EXPECT_FALSE(empty.newest());
    EXPECT_EQ(Snapshot::fromJson(empty.toJson()), empty);
}

TEST(Snapshot, SignedJsonRoundTripsAndVerifies)
{
    // A fixed private scalar gives the same key pair in each run. The signature is only verified,
    // never compared with a stored value.
    P256SoftwareKey head = P256SoftwareKey::fromPrivateScalar("head-hq", QByteArray(32, '\x22'));
    const Snapshot unsigned_(goldenFields());
    const Snapshot snapshot = unsigned_.withSignature(runTask(head.sign(unsigned_.signingBytes())));
    // The signature is no part of the id, so signing a snapshot does not change what others refer
    // to it by.
    EXPECT_EQ(snapshot.id(), unsigned_.id());
    EXPECT_FALSE(unsigned_.headerJson().contains("sig"));
    ASSERT_TRUE(snapshot.headerJson().contains("sig"));

    // Passing through text and the parser, instead of handing the Json over directly, also tests
    // what would really be sent.
    const Snapshot received = Snapshot::fromJson(json::parse(canonicalJsonBytes(snapshot.toJson())));
    EXPECT_EQ(received, snapshot);
    EXPECT_EQ(received.id(), goldenId);
    EXPECT_TRUE(verifyP256(head.publicKey(), received.signingBytes(), *received.sig()));

    // One millisecond more in the header gives other signing bytes, so the old signature must
    // fail.
    Snapshot::Fields later = goldenFields();
    later.at += 1;
    EXPECT_FALSE(verifyP256(head.publicKey(), Snapshot(later).signingBytes(), *received.sig()));
}

TEST(Snapshot, PrevNullAndAbsentAreTheSameHeader)
{
    const Json json = Snapshot(goldenFields()).toJson();
    Json withoutPrev = json;
    // A sender may leave prev out. Reading fills in null again, so the id still comes out as the
    // golden one.
    withoutPrev["header"].erase("prev");
    const Snapshot a = Snapshot::fromJson(json);
    const Snapshot b = Snapshot::fromJson(withoutPrev);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b.id(), goldenId);
    EXPECT_TRUE(b.header()["prev"].is_null());

    // prev has no bearing on the rows, so the count and rows hash still match and the edited
    // header is accepted; just the id differs.
    Json withPrev = json;
    withPrev["header"]["prev"] = "abc";
    EXPECT_NE(Snapshot::fromJson(withPrev).id(), goldenId);
    Snapshot::Fields fields = goldenFields();
    fields.prev = "abc";
    EXPECT_EQ(Snapshot::fromJson(Snapshot(fields).toJson()).prev(), QStringLiteral("abc"));
    EXPECT_NE(Snapshot(fields).id(), goldenId);
}

// Compares the message as well as the class, because other malformed input gives a FormatError
// too. FAIL() returns from the function it stands in, so this helper has to return void.
void expectRowsMismatch(const Json &header, const Json &rows)
{
    try {
        Snapshot::fromParts(header, rows);
        FAIL() << "accepted";
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), "A snapshot's rows don't match its header");
    }
}

// Rows with text that needs escaping or lies outside the basic plane, every kind of value and
// dead rows: the hash, the stored text and rows assembled frame by frame all agree with the whole
// list written as one JSON value.
TEST(Snapshot, RowsWrittenOneByOneMatchTheWholeList)
{
    Snapshot::Fields fields = goldenFields();
    const Hlc at = stamp("001767225600003-00001-head-hq");
    // The quote and backslash in the node name make the stamps need escaping too, not just the
    // values.
    const Hlc quoted = Hlc(1'767'225'600'004, 7, QStringLiteral("node \"q\"\\"));
    // The row id mixes characters of two, four and three bytes in UTF-8, and the second is a
    // surrogate pair in a QString. 9007199254740991 is 2^53 - 1, the largest integer accepted.
    // "Zed" sorts before "big" by character code but after it if case were ignored.
    fields.rows.emplace(RowKey{"items", QStringLiteral("r\u00e9\U0001F600\uE000")},
                        RowState({{"name", ColumnValue{QStringLiteral("tab\there \"q\" \\ \u0001 \u2028 /"), at}},
                                  {"big", ColumnValue{std::int64_t{9007199254740991}, at}},
                                  {"neg", ColumnValue{std::int64_t{-42}, quoted}},
                                  {"on", ColumnValue{true, at}},
                                  {"Zed", ColumnValue{std::monostate{}, at}}}));
    fields.rows.emplace(RowKey{"items", "r9"}, RowState({{"name", ColumnValue{QStringLiteral("old"), at}}}, quoted));
    const Snapshot snapshot(fields);

    // Fixes what the rows hash means: the hash of the canonical bytes of the whole sorted list.
    EXPECT_EQ(snapshot.rowsHash(), QString::fromLatin1(bytes::toHex(hashOf({canonicalJsonBytes(snapshot.rowsJson())}))));
    EXPECT_EQ(json::parse(snapshot.toJsonText()), snapshot.toJson());
    EXPECT_EQ(Snapshot::fromJson(json::parse(snapshot.toJsonText())), snapshot);

    const Json rows = snapshot.rowsJson();
    Json reversed = rows;
    std::reverse(reversed.begin(), reversed.end());
    // The second pass feeds the rows backwards, so the assembly must reach the same snapshot
    // without relying on the order of arrival.
    for (const Json &list : {rows, reversed}) {
        SnapshotAssembly assembly;
        // Five rows in steps of two make frames of 2, 2 and 1; at first = 4 the inner loop stops
        // at min(5, 6) = 5.
        for (std::size_t first = 0; first < list.size(); first += 2) {
            Json frame = Json::array();
            for (std::size_t i = first; i < std::min(list.size(), first + 2); ++i)
                frame.push_back(list[i]);
            assembly.add(frame);
        }
        EXPECT_EQ(assembly.received(), list.size());
        // finish() is called on an rvalue and uses the assembly up, so received() is read before
        // it and each pass builds a new one.
        const Snapshot assembled = std::move(assembly).finish(snapshot.headerJson());
        EXPECT_EQ(assembled, snapshot);
        // What the rows tell of themselves, learnt as they arrive in order or from the whole
        // list otherwise.
        EXPECT_EQ(assembled.newest(), stamp("001767225600005-00000-head-hq"));
        EXPECT_EQ(assembled.tables(), (std::vector<QString>{"items", "punches"}));
        EXPECT_EQ(assembled.toJsonText(), snapshot.toJsonText());
    }
    EXPECT_EQ(snapshot.newest(), stamp("001767225600005-00000-head-hq"));
    EXPECT_EQ(snapshot.tables(), (std::vector<QString>{"items", "punches"}));

    // 2^53 is one more than the largest integer accepted above. Beyond that point a double no
    // longer holds each integer exactly, so the value is refused instead of being written.
    fields.rows.emplace(RowKey{"items", "r8"}, RowState({{"big", ColumnValue{std::int64_t{9007199254740992}, at}}}));
    EXPECT_THROW(Snapshot(fields).rowsHash(), ArgumentError);
}

TEST(Snapshot, RowsMustMatchTheHeader)
{
    const Snapshot snapshot(goldenFields());
    const Json header = snapshot.headerJson();
    const Json rows = snapshot.rowsJson();

    Json countTooHigh = header;
    countTooHigh["count"] = 4;
    expectRowsMismatch(countTooHigh, rows);
    // A JSON 3.0 compares equal to 3, so the type has to be checked as well as the value. A count
    // of the wrong type is reported as a mismatch, not as a TypeError.
    for (const Json &count : {Json("3"), Json(3.0), Json(nullptr)}) {
        Json mistyped = header;
        mistyped["count"] = count;
        expectRowsMismatch(mistyped, rows);
    }

    Json reversed = rows;
    std::reverse(reversed.begin(), reversed.end());
    // Rows sent in another order are sorted again...
    EXPECT_EQ(Snapshot::fromParts(header, reversed), snapshot);
    // ...but a hash made over another order does not match.
    Json hashedReversed = header;
    // The reader sorts the rows before it hashes them, so a hash made over an unsorted list cannot
    // match, even when the rows arrive in that very order.
    hashedReversed["rows"] = QString::fromLatin1(bytes::toHex(hashOf({canonicalJsonBytes(reversed)}))).toStdString();
    expectRowsMismatch(hashedReversed, reversed);

    // The same row twice counts once, and the later one stands.
    Json doubled = rows;
    // Index 2 is the punches row, and element 0 of a column pair is its value. The stamp stays the
    // same, so only the place in the list can decide between the two versions.
    Json changed = rows[2];
    changed["c"]["kind"][0] = "out";
    doubled.push_back(changed);
    Json countedTwice = header;
    // The list has four entries but three different rows, so a count of 4 is wrong.
    countedTwice["count"] = 4;
    expectRowsMismatch(countedTwice, doubled);
    const Snapshot expected = [&] {
        Snapshot::Fields fields = goldenFields();
        fields.rows.at(RowKey{"punches", "pos-a:1"}) =
            RowState({{"kind", ColumnValue{QStringLiteral("out"), stamp("001767225600000-00000-pos-a")}}});
        return Snapshot(fields);
    }();
    // This header has a count of 3 and the hash of the rows with "out", which is what the four
    // entries come down to.
    Json matchingDoubled = expected.headerJson();
    EXPECT_EQ(Snapshot::fromParts(matchingDoubled, doubled), expected);

    Json wrongHash = header;
    wrongHash["rows"] = std::string(64, '0');
    expectRowsMismatch(wrongHash, rows);
    // A missing hash is reported like a wrong one, unlike the missing fields in the next test.
    Json missingHash = header;
    missingHash.erase("rows");
    expectRowsMismatch(missingHash, rows);
}

TEST(Snapshot, MalformedInputIsRefusedByKind)
{
    const Snapshot snapshot(goldenFields());
    const Json header = snapshot.headerJson();
    const Json rows = snapshot.rowsJson();

    // The list leaves out four keys: count and rows give the mismatch error when absent or wrong,
    // and prev and sig may be absent.
    for (const char *key : {"v", "minApp", "company", "scope", "signer", "cut", "at"}) {
        Json missing = header;
        missing.erase(key);
        EXPECT_THROW(Snapshot::fromParts(missing, rows), TypeError) << key;
    }
    Json cutText = header;
    cutText["cut"]["pos-a"] = "3";
    EXPECT_THROW(Snapshot::fromParts(cutText, rows), TypeError);
    // The scope is text, so its type is right; it is refused because nothing follows the colon.
    Json badScope = header;
    badScope["scope"] = "kiosk:";
    EXPECT_THROW(Snapshot::fromParts(badScope, rows), FormatError);
    Json badSig = header;
    badSig["sig"] = "***";
    EXPECT_THROW(Snapshot::fromParts(badSig, rows), FormatError);
    EXPECT_THROW(Snapshot::fromJson(Json{{"header", header}}), TypeError);
    EXPECT_THROW(Snapshot::fromParts(header, Json::object()), TypeError);

    // Edits row 1, the live r1, which has the name and price columns the cases need. The header
    // keeps its old hash, so a TypeError or ArgumentError shows that the row itself was refused
    // before any hash was compared.
    const auto withRow = [&](const std::function<void(Json &)> &edit) {
        Json changed = rows;
        edit(changed[1]);
        return changed;
    };
    // The kinds follow the depth of the check: 0 is a wrong JSON shape, 1 is text that is no
    // stamp, and 2 is a well-formed row with a name or value that is not allowed, such as a real
    // number or a column called id.
    const struct {
        const char *name;
        std::function<void(Json &)> edit;
        int kind; // 0 type, 1 format, 2 argument
    } rowCases[] = {
        {"notAMap", [](Json &row) { row = "row"; }, 0},
        {"missingTable", [](Json &row) { row.erase("t"); }, 0},
        {"columnsNotAMap", [](Json &row) { row["c"] = Json::array(); }, 0},
        {"singleElementPair", [](Json &row) { row["c"]["name"] = Json::array({"Kopi"}); }, 0},
        {"stampNotText", [](Json &row) { row["c"]["name"][1] = 5; }, 0},
        {"deletedNotText", [](Json &row) { row["d"] = 5; }, 0},
        {"badStamp", [](Json &row) { row["c"]["name"][1] = "soon"; }, 1},
        {"badDeleteStamp", [](Json &row) { row["d"] = "0-0-x"; }, 1},
        {"tableNotAnIdentifier", [](Json &row) { row["t"] = "items; DROP TABLE x"; }, 2},
        {"emptyRowId", [](Json &row) { row["r"] = ""; }, 2},
        {"reservedIdColumn", [](Json &row) { row["c"]["id"] = Json::array({"x", "001767225600000-00000-pos-a"}); }, 2},
        {"columnNotAnIdentifier", [](Json &row) { row["c"]["a b"] = Json::array({1, "001767225600000-00000-pos-a"}); }, 2},
        {"realValue", [](Json &row) { row["c"]["price"][0] = 1.5; }, 2},
        {"mapValue", [](Json &row) { row["c"]["price"][0] = Json::object(); }, 2},
    };
    for (const auto &c : rowCases) {
        SCOPED_TRACE(c.name);
        const Json changed = withRow(c.edit);
        switch (c.kind) {
        case 0: EXPECT_THROW(Snapshot::fromParts(header, changed), TypeError); break;
        case 1: EXPECT_THROW(Snapshot::fromParts(header, changed), FormatError); break;
        default: EXPECT_THROW(Snapshot::fromParts(header, changed), ArgumentError); break;
        }
    }
}

TEST(Snapshot, TablesMustBeTheManifestsOfTheScopeLevel)
{
    const Snapshot snapshot(goldenFields());
    const TableSpec kioskEvent{MergeKind::event, ScopeLevel::kiosk, std::nullopt, {}};
    const TableSpec kioskRecord{MergeKind::record, ScopeLevel::kiosk, std::nullopt, {}};
    const TableSpec branchRecord{MergeKind::record, ScopeLevel::branch, std::nullopt, {}};
    EXPECT_NO_THROW(checkSnapshotTables(SyncManifest({{"punches", kioskEvent}, {"items", kioskRecord}}), snapshot));
    // The first manifest lacks items and the second has it at branch level. Both must give the
    // same message, and punches is valid in both, so items is the table named.
    for (const SyncManifest &manifest :
         {SyncManifest({{"punches", kioskEvent}}), SyncManifest({{"punches", kioskEvent}, {"items", branchRecord}})}) {
        try {
            checkSnapshotTables(manifest, snapshot);
            FAIL();
        } catch (const BatchRejected &error) {
            EXPECT_EQ(error.message(), "items is not a kiosk table");
        }
    }
}

// Both directions are stated because the order is only partial: for some pairs neither mark
// supersedes the other.
struct MarkCase {
    const char *name;
    SnapshotMark::Cut a;
    std::int64_t aAt;
    SnapshotMark::Cut b;
    std::int64_t bAt;
    bool aSupersedesB;
    bool bSupersedesA;
};

void PrintTo(const MarkCase &c, std::ostream *out) { *out << c.name; }

class SnapshotMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(SnapshotMarks, Supersede)
{
    const MarkCase &c = GetParam();
    // The ids differ in each row, yet equal cuts with equal times supersede in neither direction,
    // so the id is no tie-break.
    const SnapshotMark a{"a", c.a, c.aAt};
    const SnapshotMark b{"b", c.b, c.bAt};
    EXPECT_EQ(a.supersedes(b), c.aSupersedesB);
    EXPECT_EQ(b.supersedes(a), c.bSupersedesA);
}

// A mark wins if its cut reaches each entry of the other's and is further somewhere, or if the
// cuts are equal and its time is later. {d1:5, d2:1} against {d1:3, d2:2} is ahead on d1 but
// behind on d2, so neither wins, whatever the times. {d1:3, d2:0} counts as equal to {d1:3}, so
// there the time decides, 10 over 5.
INSTANTIATE_TEST_SUITE_P(
    Table, SnapshotMarks,
    ::testing::Values(MarkCase{"equalCutsLaterAtWins", {{"d1", 3}}, 20, {{"d1", 3}}, 10, true, false},
                      MarkCase{"equalCutsEqualAtNeither", {{"d1", 3}}, 10, {{"d1", 3}}, 10, false, false},
                      MarkCase{"emptyCutsByAt", {}, 11, {}, 10, true, false},
                      MarkCase{"furtherCutWinsWhateverAt", {{"d1", 4}}, 1, {{"d1", 3}}, 99, true, false},
                      MarkCase{"missingAuthorDoesNotReach", {{"d2", 9}}, 50, {{"d1", 3}}, 10, false, false},
                      MarkCase{"extraAuthorReaches", {{"d1", 3}, {"d2", 1}}, 5, {{"d1", 3}}, 10, true, false},
                      MarkCase{"zeroEntryIsLikeAbsent", {{"d1", 3}, {"d2", 0}}, 5, {{"d1", 3}}, 10, false, true},
                      MarkCase{"crossedCutsNeither", {{"d1", 5}, {"d2", 1}}, 50, {{"d1", 3}, {"d2", 2}}, 10, false,
                               false}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(SnapshotMark, JsonRoundTripAndSnapshotMark)
{
    const Snapshot snapshot(goldenFields());
    const SnapshotMark mark = snapshot.mark();
    EXPECT_EQ(mark.id, goldenId);
    EXPECT_EQ(mark.toJson(), (Json{{"id", goldenId}, {"cut", {{"pos-a", 3}}}, {"at", 1'767'225'600'000}}));
    EXPECT_EQ(SnapshotMark::fromJson(mark.toJson()), mark);
    // 1.0 equals 1 in value, but a cut entry must be stored as an integer.
    EXPECT_THROW(SnapshotMark::fromJson(Json{{"id", "x"}, {"cut", {{"d", 1.0}}}, {"at", 1}}), TypeError);

    Snapshot::Fields laterFields = goldenFields();
    // The cut is unchanged, so the later time alone makes this snapshot supersede the first.
    laterFields.at += 1;
    const Snapshot later(laterFields);
    EXPECT_TRUE(later.supersedes(snapshot));
    EXPECT_FALSE(snapshot.supersedes(later));
}

} // namespace
} // namespace kuvra
