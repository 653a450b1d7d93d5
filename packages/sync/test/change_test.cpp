/*
 * Tests what devices exchange when they sync: scopes in text form, single changes, signed batches
 * of changes, and the vector that records how far each author has come in each scope. Two
 * parameterised tables cover scope texts and refused changes. The batch tests start from the valid
 * fields of batchFields(), alter a copy, and follow it from construction through signing and JSON
 * text back to a batch. Refusals are checked by exception type as well as by message, since
 * callers can tell mistyped, malformed and disallowed input apart.
 */
#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/change.h"
#include "sync/crypto_util.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/signing.h"
#include "sync/version_vector.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::runTask;

const QString author = QStringLiteral("pos-a1b2c3");

// All stamps share one node, so they differ by time and counter alone.
Hlc stamp(std::int64_t millis, int counter = 0) { return Hlc(millis, counter, author); }

struct ScopeText {
    const char *text;
    // Empty for a text that must be refused.
    std::optional<SyncScope> scope;
};

// Rows print by name rather than as raw bytes.
void PrintTo(const ScopeText &row, std::ostream *out) { *out << row.text; }

class SyncScopeText : public ::testing::TestWithParam<ScopeText> {};

TEST_P(SyncScopeText, ParsesExactlyTheFourForms)
{
    const QString text = QString::fromUtf8(GetParam().text);
    // Each row goes through both parsers, which must agree: where tryParse returns nothing, parse
    // throws. An accepted scope must also print back as exactly the text it came from.
    EXPECT_EQ(SyncScope::tryParse(text), GetParam().scope);
    if (GetParam().scope) {
        EXPECT_EQ(SyncScope::parse(text), *GetParam().scope);
        EXPECT_EQ(GetParam().scope->toString(), text);
    } else {
        try {
            SyncScope::parse(text);
            FAIL() << "parsed";
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), "Not a sync scope");
        }
    }
}

// The id is everything after the first colon, so "branch:b:1" is branch "b:1". A prefix without an
// id is refused, case matters, and a trailing space is not trimmed.
INSTANTIATE_TEST_SUITE_P(
    Table, SyncScopeText,
    ::testing::Values(ScopeText{"company", SyncScope::company()}, ScopeText{"restricted", SyncScope::restricted()},
                      ScopeText{"branch:b1", SyncScope::branch("b1")}, ScopeText{"kiosk:b1", SyncScope::kiosk("b1")},
                      ScopeText{"branch:b:1", SyncScope::branch("b:1")}, ScopeText{"branch:", std::nullopt},
                      ScopeText{"kiosk:", std::nullopt}, ScopeText{"Company", std::nullopt},
                      ScopeText{"Branch:b1", std::nullopt}, ScopeText{"company ", std::nullopt},
                      ScopeText{"", std::nullopt}, ScopeText{"branch", std::nullopt}));

TEST(SyncScope, OrdersByTextForm)
{
    // Compares the texts "branch:b2", "company", "kiosk:a" and "restricted", which their first
    // letters already put in order. The last line shows that the same id under another kind is
    // another scope.
    EXPECT_LT(SyncScope::branch("b2"), SyncScope::company());
    EXPECT_LT(SyncScope::company(), SyncScope::kiosk("a"));
    EXPECT_LT(SyncScope::kiosk("a"), SyncScope::restricted());
    EXPECT_NE(SyncScope::branch("b1"), SyncScope::kiosk("b1"));
}

struct Refusal {
    // Also becomes part of the test's name through the generator at the end of the table, so it
    // must be unique and made of letters and digits.
    const char *name;
    // A function rather than a finished Change, because building it throws and that has to happen
    // inside the test, not while the table is set up.
    std::function<Change()> make;
    const char *message;
    // The argument the error blames. A bad column name is reported as "column", but a bad column
    // value under the name of its own column, such as "total".
    const char *argument;
};

// Rows print by name rather than as raw bytes.
void PrintTo(const Refusal &row, std::ostream *out) { *out << row.name; }

class ChangeValidation : public ::testing::TestWithParam<Refusal> {};

TEST_P(ChangeValidation, RefusesWithItsMessage)
{
    try {
        GetParam().make();
        FAIL() << "accepted";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), GetParam().message);
        EXPECT_EQ(error.argument(), GetParam().argument);
    }
}

// 64 letters is one more than the longest identifier accepted, which a test below shows to be 63.
// The "id" column is well formed but reserved for the row id, hence its refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeValidation,
    ::testing::Values(
        Refusal{"tableStartsWithDigit", [] { return Change(stamp(1), "1sales", "r", ChangeOp::insert); },
                "Not a sync identifier", "table"},
        Refusal{"tableTooLong", [] { return Change(stamp(1), QString(64, 'a'), "r", ChangeOp::insert); },
                "Not a sync identifier", "table"},
        Refusal{"tableWithDash", [] { return Change(stamp(1), "sale-lines", "r", ChangeOp::insert); },
                "Not a sync identifier", "table"},
        Refusal{"emptyRow", [] { return Change(stamp(1), "sales", "", ChangeOp::insert); }, "A change needs a row id",
                "row"},
        Refusal{"deleteWithColumns",
                [] { return Change(stamp(1), "sales", "r", ChangeOp::remove, {{"total", std::int64_t{5}}}); },
                "A delete carries no columns", "cols"},
        Refusal{"idColumn", [] { return Change(stamp(1), "sales", "r", ChangeOp::update, {{"id", QString("x")}}); },
                "Not a sync identifier, or the reserved row id column", "column"},
        Refusal{"columnStartsWithDigit",
                [] { return Change(stamp(1), "sales", "r", ChangeOp::update, {{"9lives", true}}); },
                "Not a sync identifier, or the reserved row id column", "column"},
        Refusal{"realNumberFromJson",
                [] {
                    // 1.0 is a whole number, yet it is refused: the JSON type decides, not the
                    // value.
                    return Change::fromJson(Json{{"hlc", stamp(1).toString().toStdString()}, {"table", "sales"},
                                                 {"row", "r"}, {"op", "update"}, {"cols", {{"total", 1.0}}}});
                },
                "Column values are null, bool, int or String", "total"},
        Refusal{"listFromJson",
                [] {
                    return Change::fromJson(Json{{"hlc", stamp(1).toString().toStdString()}, {"table", "sales"},
                                                 {"row", "r"}, {"op", "update"}, {"cols", {{"tags", Json::array()}}}});
                },
                "Column values are null, bool, int or String", "tags"},
        // The table is checked before any column, as the constructor does.
        Refusal{"tableBeforeColumnsFromJson",
                [] {
                    // Both the table "9" and the value 1.5 are wrong here, so the expected
                    // argument shows which check comes first.
                    return Change::fromJson(Json{{"hlc", stamp(1).toString().toStdString()}, {"table", "9"},
                                                 {"row", "r"}, {"op", "update"}, {"cols", {{"total", 1.5}}}});
                },
                "Not a sync identifier", "table"},
        Refusal{"unknownOp",
                [] {
                    return Change::fromJson(Json{{"hlc", stamp(1).toString().toStdString()}, {"table", "sales"},
                                                 {"row", "r"}, {"op", "upsert"}, {"cols", Json::object()}});
                },
                "Not a change op", "op"}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(Change, AcceptsEveryScalarAndTheLongestIdentifier)
{
    // std::monostate stands for null. The name of 63 underscores is both the longest allowed and
    // proof that an identifier may start with an underscore.
    const SyncColumns cols{{"note", std::monostate{}}, {"paid", true}, {"total", std::int64_t{-12}},
                           {"label", QStringLiteral("Kopi \u00e9")}, {QString(63, '_'), std::int64_t{0}}};
    const Change change(stamp(9, 2), "sale_lines", "sale-1-1", ChangeOp::insert, cols);
    const Json json = change.toJson();
    EXPECT_EQ(json["op"], "insert");
    // Time 9 is padded to 15 digits and counter 2 to five, followed by the node.
    EXPECT_EQ(json["hlc"], "000000000000009-00002-pos-a1b2c3");
    EXPECT_TRUE(json["cols"]["note"].is_null());
    EXPECT_EQ(Change::fromJson(json), change);
    // fromJson refuses a change without "cols", as the next test shows, so this round trip also
    // proves that a delete writes that key although it has no columns.
    EXPECT_EQ(Change::fromJson(Change(stamp(3), "sales", "r", ChangeOp::remove).toJson()).op(), ChangeOp::remove);
}

TEST(Change, FromJsonSeparatesMistypedFromMalformed)
{
    const Json good = Change(stamp(1), "sales", "r", ChangeOp::update, {{"total", std::int64_t{1}}}).toJson();
    for (const char *key : {"hlc", "table", "row", "op", "cols"}) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(Change::fromJson(missing), TypeError) << key;
        Json mistyped = good;
        // A number is the wrong type for all five keys: four take text and "cols" takes an object.
        mistyped[key] = 7;
        EXPECT_THROW(Change::fromJson(mistyped), TypeError) << key;
    }
    Json badStamp = good;
    // The right JSON type with unreadable content, hence FormatError instead of TypeError.
    badStamp["hlc"] = "yesterday";
    EXPECT_THROW(Change::fromJson(badStamp), FormatError);
}

std::vector<Change> threeChanges()
{
    // The tamper test below searches the encoded batch for the text "15000", so this total and
    // that search must change together. The stamps rise from one change to the next, first by
    // counter and then by time.
    return {Change(stamp(100), "sales", "s1", ChangeOp::insert, {{"total", std::int64_t{15000}}, {"note", QStringLiteral("tunai")}}),
            Change(stamp(100, 1), "sales", "s1", ChangeOp::update, {{"paid", true}}),
            Change(stamp(101), "sales", "s0", ChangeOp::remove)};
}

ChangeBatch::Fields batchFields()
{
    // Returned by value, so each test can alter its own fields.
    ChangeBatch::Fields fields;
    fields.minApp = "1.2.0";
    fields.company = "co-1";
    fields.scope = SyncScope::branch("b1");
    fields.author = author;
    fields.seqFrom = 4;
    fields.changes = threeChanges();
    return fields;
}

// The scalar is fixed, so each call gives the same key pair.
P256SoftwareKey authorKey() { return P256SoftwareKey::fromPrivateScalar(author, QByteArray(32, '\x11')); }

TEST(ChangeBatch, BodyHoldsEveryKeyAndRoundTrips)
{
    const ChangeBatch batch(batchFields());
    // Three changes starting at 4 take the numbers 4, 5 and 6: the end is derived as 4 + 3 - 1 and
    // is not a field of its own.
    EXPECT_EQ(batch.seqTo(), 6);
    const Json body = batch.body();
    EXPECT_EQ(body, (Json{{"v", 1}, {"minApp", "1.2.0"}, {"company", "co-1"}, {"scope", "branch:b1"},
                          {"author", author.toStdString()}, {"from", 4}, {"to", 6},
                          {"changes", {threeChanges()[0].toJson(), threeChanges()[1].toJson(),
                                       threeChanges()[2].toJson()}}}));
    // Without a signature toJson adds nothing to the body, not even a null "sig".
    EXPECT_EQ(batch.toJson(), body);
    EXPECT_EQ(ChangeBatch::fromJson(body), batch);
    EXPECT_FALSE(ChangeBatch::fromJson(body).signature());
}

TEST(ChangeBatch, SignatureCoversTheCanonicalBodyAndNothingElse)
{
    P256SoftwareKey key = authorKey();
    const ChangeBatch unsigned_(batchFields());
    // withSignature returns a new batch, so the unsigned one stays available for the comparisons
    // below.
    const ChangeBatch batch = unsigned_.withSignature(runTask(key.sign(unsigned_.signingBytes())));
    // The signature must stay outside the bytes it signs, or attaching it would make it invalid.
    EXPECT_EQ(batch.signingBytes(), unsigned_.signingBytes());
    EXPECT_TRUE(batch.signingBytes().startsWith("{\"author\":"));

    const QByteArray wire = canonicalJsonBytes(batch.toJson());
    const ChangeBatch received = ChangeBatch::fromJson(json::parse(wire));
    EXPECT_EQ(received, batch);
    // The bytes are computed again from the parsed batch, so reading and writing must lose nothing
    // that was signed.
    EXPECT_TRUE(verifyP256(key.publicKey(), received.signingBytes(), *received.signature()));

    // One byte of a column value changed in transit.
    QByteArray tampered = wire;
    const qsizetype at = tampered.indexOf("15000");
    // Must stop the test here: a text that is not found gives -1, which the next line would use as
    // an index.
    ASSERT_GE(at, 0);
    // Turns 15000 into 25000. The text stays valid JSON of the same length and parses normally, so
    // the signature check is what has to notice it.
    tampered[at] = '2';
    const ChangeBatch forged = ChangeBatch::fromJson(json::parse(tampered));
    EXPECT_EQ(forged.signature(), batch.signature());
    EXPECT_FALSE(verifyP256(key.publicKey(), forged.signingBytes(), *forged.signature()));

    Json withoutSig = batch.toJson();
    withoutSig.erase("sig");
    EXPECT_EQ(ChangeBatch::fromJson(withoutSig), unsigned_);
}

// The signed bytes are written straight from the batch; they must stay exactly the canonical
// JSON of its body, whatever the texts, numbers and nodes hold.
TEST(ChangeBatch, SigningBytesAreTheCanonicalBody)
{
    // Holds a quote, a backslash and a non-ASCII letter, since the node ends up inside the stamp's
    // text and needs escaping there too.
    const QString node = QStringLiteral("head-\"q\\1\u00e9");
    // The rows aim at places where two encoders could differ: null, the integer limits of plus and
    // minus 2^53 - 1, the largest stamp, control characters, a character outside the basic plane,
    // and an empty string.
    const std::vector<std::vector<Change>> cases{
        threeChanges(),
        {Change(stamp(0), "t", "r", ChangeOp::insert, {{"a", std::monostate{}}, {"b", false}, {"c", std::int64_t{-9'007'199'254'740'991}}, {"d", std::int64_t{9'007'199'254'740'991}}})},
        {Change(stamp(Hlc::maxMillis, Hlc::maxCounter), "notes", QStringLiteral("\u00fcber \"1\"\n\t\u0001 \U0001F600 \uE000\uFFFF"), ChangeOp::update,
                {{"body", QStringLiteral("line\r\nbreak \\ / \u007f \u2028")}, {"Z_9", QString()}, {"_x", std::int64_t{0}}})},
        {Change(Hlc(5, 7, node), "sync_secrets", "k", ChangeOp::remove)},
    };
    for (const std::vector<Change> &changes : cases) {
        ChangeBatch::Fields fields = batchFields();
        fields.changes = changes;
        fields.minApp = QStringLiteral("1.2.0-\u00df");
        const ChangeBatch batch(std::move(fields));
        // Compares two separate ways to the same bytes. If they differed, a receiver that rebuilt
        // the JSON from the body would reject good signatures.
        EXPECT_EQ(batch.signingBytes(), canonicalJsonBytes(batch.body()));
    }

    ChangeBatch::Fields unsafe = batchFields();
    // 2^53 is one past the limit used above. Change accepts it, so the refusal comes later, and
    // both ways of writing the batch must refuse it alike.
    unsafe.changes = {Change(stamp(1), "t", "r", ChangeOp::insert, {{"n", std::int64_t{9'007'199'254'740'992}}})};
    EXPECT_THROW((void)ChangeBatch(unsafe).signingBytes(), ArgumentError);
    EXPECT_THROW((void)canonicalJsonBytes(ChangeBatch(unsafe).body()), ArgumentError);
}

TEST(ChangeBatch, ConstructorRefusals)
{
    ChangeBatch::Fields zero = batchFields();
    // Zero is also what a version vector reports for an author it has not seen, so no change may
    // carry it.
    zero.seqFrom = 0;
    try {
        // The braces matter: with parentheses this statement would declare a new variable named
        // zero and never pass the fields.
        ChangeBatch{zero};
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.argument(), "seqFrom");
    }
    ChangeBatch::Fields empty = batchFields();
    empty.changes.clear();
    try {
        ChangeBatch{empty};
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), "A batch carries changes");
    }
    ChangeBatch::Fields huge = batchFields();
    // Three changes from max - 1 would end at max + 1, which overflows, so the constructor has to
    // refuse the range instead of wrapping.
    huge.seqFrom = std::numeric_limits<std::int64_t>::max() - 1;
    EXPECT_THROW(ChangeBatch{huge}, ArgumentError);
}

template<typename Error>
void expectFromJsonFails(const Json &json, const std::string &message = {})
{
    // Only the given Error type is caught; another type escapes and fails the calling test. With
    // an empty message the type alone is checked.
    try {
        ChangeBatch::fromJson(json);
        // FAIL returns from this helper only, so the caller goes on to its next case.
        FAIL() << json.dump();
    } catch (const Error &error) {
        if (!message.empty()) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

TEST(ChangeBatch, FromJsonRefusals)
{
    // Any 64 bytes will do, because fromJson decodes the signature without verifying it, as the
    // forged batch above shows.
    const Json good = ChangeBatch(batchFields()).withSignature(QByteArray(64, '\x01')).toJson();
    const auto with = [&](const char *key, Json value) {
        // Copies the valid batch each time, so a case has just the one fault.
        Json json = good;
        json[key] = std::move(value);
        return json;
    };
    const auto without = [&](const char *key) {
        Json json = good;
        json.erase(key);
        return json;
    };

    // A "to" that disagrees with the changes is malformed, however it is wrong.
    for (const Json &to : {Json(5), Json(7), Json("6"), Json(6.0), Json(nullptr)})
        expectFromJsonFails<FormatError>(with("to", to), "Batch \"to\" does not match its changes");
    // A missing "to" is reported like a wrong one, while the other required keys give a TypeError
    // when absent. Above, 6.0 is refused too, although it equals the right end in value.
    expectFromJsonFails<FormatError>(without("to"), "Batch \"to\" does not match its changes");

    expectFromJsonFails<FormatError>(with("scope", "Company"), "Not a sync scope");
    expectFromJsonFails<FormatError>(with("sig", "not base64url!"));
    // Zero has the right JSON type, so it is read without complaint and then refused by the
    // constructor's rule.
    expectFromJsonFails<ArgumentError>(with("from", 0));
    expectFromJsonFails<ArgumentError>(with("changes", Json::array()), "A batch carries changes");

    // "sig" is not in this list because a batch may be unsigned.
    for (const char *key : {"v", "minApp", "company", "scope", "author", "from", "changes"})
        expectFromJsonFails<TypeError>(without(key));
    // A version of the wrong type is a TypeError here, whereas a certificate reports it as a
    // FormatError.
    expectFromJsonFails<TypeError>(with("v", 1.0));
    expectFromJsonFails<TypeError>(with("from", "4"));
    expectFromJsonFails<TypeError>(with("sig", 5));
    // The list itself has the right type, so this reaches the check of its elements.
    expectFromJsonFails<TypeError>(with("changes", Json::array({"change"})));
    expectFromJsonFails<TypeError>(Json::array());
}

TEST(VersionVector, AdvancesOnlyUpward)
{
    VersionVector vector;
    const SyncScope kiosk = SyncScope::kiosk("b1");
    EXPECT_EQ(vector.seqOf(kiosk, author), 0);
    vector.advance(kiosk, author, 7);
    // Advancing to the number already held is accepted, so repeating a step does no harm.
    vector.advance(kiosk, author, 7);
    EXPECT_EQ(vector.seqOf(kiosk, author), 7);
    // Progress is kept per pair of scope and author: neither another author nor another scope sees
    // the 7.
    EXPECT_EQ(vector.seqOf(kiosk, "other"), 0);
    EXPECT_EQ(vector.seqOf(SyncScope::company(), author), 0);
    try {
        vector.advance(kiosk, author, 6);
        FAIL();
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "pos-a1b2c3 in kiosk:b1 is already at 7, not 6");
    }
    // The refused step must leave the stored number as it was.
    EXPECT_EQ(vector.seqOf(kiosk, author), 7);
}

TEST(VersionVector, JsonRoundTripAndRefusals)
{
    VersionVector vector;
    vector.advance(SyncScope::company(), "head-1", 12);
    vector.advance(SyncScope::branch("b1"), author, 3);
    const Json json = vector.toJson();
    // The layout is scope text, then author, then the highest number reached.
    EXPECT_EQ(json, (Json{{"company", {{"head-1", 12}}}, {"branch:b1", {{author.toStdString(), 3}}}}));
    EXPECT_EQ(VersionVector::fromJson(json), vector);
    EXPECT_EQ(VersionVector::fromJson(Json::object()), VersionVector());

    try {
        // The scope key is parsed even though nothing is stored under it, so a bad one cannot slip
        // through with an empty object.
        VersionVector::fromJson(Json{{"kiosk:", Json::object()}});
        FAIL();
    } catch (const FormatError &error) {
        EXPECT_EQ(error.message(), "Not a sync scope");
    }
    // The three wrong types sit at three depths: the number, the map of authors, and the vector as
    // a whole.
    EXPECT_THROW(VersionVector::fromJson(Json{{"company", {{"head-1", "12"}}}}), TypeError);
    EXPECT_THROW(VersionVector::fromJson(Json{{"company", 12}}), TypeError);
    EXPECT_THROW(VersionVector::fromJson(Json::array()), TypeError);
}

} // namespace
} // namespace kuvra
