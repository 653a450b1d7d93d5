/*
 * Pins down how an approval decision is bound to a request and signed, using fixed expected
 * digests and byte strings. JSON fixtures become an ApprovalRequest, requestSubject turns that
 * into a hex digest, and the digest travels in the decision's subject into signingBytes and on to
 * a DeviceSigner. A counting signer shows whether the key was used at all, and finished signatures
 * are checked with both Botan and the openssl command. Several tests share the golden subject, so
 * changing the base request fixture changes their expected values too.
 */
#include "approval/approval_decision.h"
#include "approval/approval_request.h"

#include "sync/bytes.h"
#include "sync/errors.h"
#include "sync/signing.h"

#include "fixtures/test_company.h"
#include "support/run_task.h"

#include <QProcess>
#include <QTemporaryDir>
#include <botan/ec_group.h>
#include <botan/ecdsa.h>
#include <botan/pubkey.h>
#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::runTask;
using testing::TestCompany;

// Golden values below were worked out apart from this code (Python's hashlib and json with
// sorted keys and no spaces, and the openssl command).
const char *const goldenSubject = "7c823222efc35197ff9a8b8c0879ac9cd538387cb68f9453b8de1c1ff7ce4640";

// A discarded Json value stands for having no metadata key at all, which a JSON null could not
// express, since null would be written into the request as a value.
Json requestJson(const Json &metadata)
{
    Json request = Json::parse(R"({
      "id": "req-1", "flow_id": "flow-1", "entity_type": "pos.saveProduct", "entity_id": "prod-9",
      "requester_id": "p-admin", "current_step": 1, "total_steps": 2, "status": "pending",
      "submitted_at": "2024-05-01T10:00:00.123+07:00", "created_at": "2024-05-01T03:00:00Z"})");
    if (!metadata.is_discarded())
        request["metadata"] = metadata;
    return request;
}

// A null pointer leaves the metadata key out, while "{}" gives an empty object. GoldenValues
// expects a different subject for each, so the two must not be merged.
ApprovalRequest requestWith(const char *metadata)
{
    return ApprovalRequest::fromJson(
        requestJson(metadata ? Json::parse(metadata) : Json(Json::value_t::discarded)));
}

const char *const goldenMetadata
    = R"({"price":15000,"command":{"method":"pos.saveProduct","args":{"name":"Teh","price":15000}}})";

// The time ends in 123900 microseconds, so rounding to milliseconds would give 124 where the
// expected signing bytes say 123.
ApprovalDecision goldenDecision()
{
    return ApprovalDecision{
        .action = ApprovalActionType::approved,
        .request = "req-1",
        .step = "rs-1",
        .subject = goldenSubject,
        .actor = "p-owner",
        .at = Timestamp(std::chrono::microseconds(1714532400123900)),
    };
}

TEST(RequestSubject, GoldenValues)
{
    const ApprovalRequest request = requestWith(goldenMetadata);
    EXPECT_EQ(hideCommand(request.metadata),
        Json::parse(
            R"({"price":15000,"command":"ab4dacc928507121a45de7b8012794f64e5cd87f4a99683f957d81f8885f1f97"})"));
    EXPECT_EQ(requestSubject(request), goldenSubject);
    EXPECT_EQ(requestSubject(requestWith(nullptr)),
        "1b13d1c28d6843e08aa537275bf9705b7b2451a03d79b0aef7094469b849250d");
    EXPECT_EQ(requestSubject(requestWith("{}")),
        "0e43a9ea23bb693ac780dc7b63f86b913936c6f22574d6b59829324f3a05571f");
}

TEST(RequestSubject, CoversTheHeldCommandByItsContentOnly)
{
    // Keys are swapped both at the top level and inside args, and the subject must stay the same.
    // The 16000 below is a change of content and has to give another one.
    const QString reordered = requestSubject(requestWith(
        R"({"command":{"args":{"price":15000,"name":"Teh"},"method":"pos.saveProduct"},"price":15000})"));
    EXPECT_EQ(reordered, goldenSubject);
    const QString otherPrice = requestSubject(requestWith(
        R"({"price":15000,"command":{"method":"pos.saveProduct","args":{"name":"Teh","price":16000}}})"));
    EXPECT_NE(otherPrice, goldenSubject);
}

TEST(RequestSubject, ACommandThatIsNoObjectStaysInPlace)
{
    // Only an object under the key command is hidden. Strings, null, arrays and numbers there come
    // back untouched, and so does an object under another key, such as other.
    for (const char *metadata : {R"({"command":"pos.saveProduct"})", R"({"command":null})",
             R"({"command":[1]})", R"({"command":7})", R"({"other":{"method":"x"}})"}) {
        const Json value = Json::parse(metadata);
        EXPECT_EQ(hideCommand(value), value) << metadata;
    }
    EXPECT_EQ(hideCommand(std::nullopt), std::nullopt);
    // Worked out apart: the subject with "metadata": {"command": "pos.saveProduct"}.
    EXPECT_EQ(requestSubject(requestWith(R"({"command":"pos.saveProduct"})")),
        "63bcdd2392fced6fe375cf065639ae5519004acca04e51ca1720e95338682dce");
}

TEST(RequestSubject, SubmissionTimeIsTheWholeMillisecondBefore)
{
    Json fraction = requestJson(Json::parse(goldenMetadata));
    // The 999 microseconds past .123 must be dropped: rounding would give .124 and another
    // subject. The text also uses Z instead of +07:00, so equality shows that the instant counts
    // and not its spelling.
    fraction["submitted_at"] = "2024-05-01T03:00:00.123999Z";
    EXPECT_EQ(requestSubject(ApprovalRequest::fromJson(fraction)), goldenSubject);
}

// Wraps a software key to count signing requests and, when refusal is set, to fail in place of
// signing. sign is a coroutine, so its exception reaches the caller when the task is awaited.
class CountingSigner final : public DeviceSigner {
public:
    explicit CountingSigner(const P256SoftwareKey &key) : key_(key) {}
    QString deviceId() const override { return key_.deviceId(); }
    QByteArray publicKey() const override { return key_.publicKey(); }
    QCoro::Task<QByteArray> sign(QByteArray message) override
    {
        // Counted before the refusal check, so a refused request shows up in calls as well.
        ++calls;
        if (refusal)
            throw StateError(*refusal);
        co_return co_await key_.sign(std::move(message));
    }

    int calls = 0;
    std::optional<std::string> refusal;

private:
    P256SoftwareKey key_;
};

TEST(RequestSubject, MetadataThatCanonicalJsonRefusesLeavesNoSubjectAndAsksNoSigner)
{
    const TestCompany c;
    CountingSigner signer(c.ownerApprover.key);
    // The subject is worked out before sign is reached, so when requestSubject throws, the signer
    // is left alone and calls stays 0.
    const auto decide = [&](const char *metadata) {
        ApprovalDecision decision = goldenDecision();
        decision.subject = requestSubject(requestWith(metadata));
        runTask(decision.sign(signer, "owner-1"));
    };
    // The integer limit is 2^53 - 1: 9007199254740991 is accepted further down, and one more is
    // refused. A fraction is refused inside the command too.
    for (const auto &[metadata, message] : std::vector<std::pair<const char *, std::string>>{
             {R"({"price":12.5})", "Not encodable as canonical JSON (float)"},
             {R"({"command":{"price":12.5}})", "Not encodable as canonical JSON (float)"},
             {R"({"price":9007199254740992})", "Integer out of safe range"}}) {
        try {
            decide(metadata);
            ADD_FAILURE() << metadata;
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.message().substr(0, message.size()), message) << metadata;
        }
    }
    EXPECT_EQ(signer.calls, 0);
    EXPECT_NO_THROW(decide(R"({"price":9007199254740991})"));
    EXPECT_EQ(signer.calls, 1);
}

TEST(ApprovalDecision, GoldenSigningBytes)
{
    const QByteArray bytes = goldenDecision().signingBytes();
    EXPECT_EQ(bytes.left(26), "kuvra-approval-v1 decision");
    EXPECT_EQ(bytes.toStdString(),
        std::string(R"(kuvra-approval-v1 decision{"action":"approved","actor":"p-owner","at":1714532400123,)"
                    R"("request":"req-1","step":"rs-1","subject":")")
            + goldenSubject + "\"}");
}

TEST(ApprovalDecision, CommentsAndDelegateOnlyWhenPresent)
{
    const ApprovalDecision plain = goldenDecision();
    std::vector<std::string> keys;
    const Json written = plain.toJson();
    for (const auto &[key, ignored] : written.items())
        keys.push_back(key);
    // Json iterates its objects in key order, so this list is sorted. The optional keys must be
    // missing altogether, not null, because an extra key would change the signed bytes.
    EXPECT_EQ(keys, (std::vector<std::string>{"action", "actor", "at", "request", "step", "subject"}));

    ApprovalDecision delegated = plain;
    delegated.action = ApprovalActionType::delegated;
    delegated.comments = "cuti";
    delegated.delegateTo = "p-admin";
    Json expected = plain.toJson();
    expected.update({{"action", "delegated"}, {"comments", "cuti"}, {"delegate_to", "p-admin"}});
    EXPECT_EQ(delegated.toJson(), expected);
    EXPECT_EQ(delegated.signingBytes().toStdString(),
        std::string(
            R"(kuvra-approval-v1 decision{"action":"delegated","actor":"p-owner","at":1714532400123,)"
            R"("comments":"cuti","delegate_to":"p-admin","request":"req-1","step":"rs-1","subject":")")
            + goldenSubject + "\"}");
}

TEST(ApprovalDecision, AtIsTheFloorOfWholeMilliseconds)
{
    // The negative rows tell flooring from truncation: -1500 microseconds is -1.5 ms, which floors
    // to -2 but would truncate to -1, and -1 would truncate to 0.
    for (const auto &[micros, ms] :
        std::vector<std::pair<std::int64_t, std::int64_t>>{{1714532400123999, 1714532400123},
            {1714532400123000, 1714532400123}, {-1, -1}, {-1500, -2}, {0, 0}}) {
        ApprovalDecision decision = goldenDecision();
        decision.at = Timestamp(std::chrono::microseconds(micros));
        EXPECT_EQ(decision.toJson()["at"], ms) << micros;
    }
}

bool botanVerifies(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    const Botan::EC_Group group("secp256r1");
    const auto *key = reinterpret_cast<const std::uint8_t *>(publicKey.constData());
    const Botan::ECDSA_PublicKey verifierKey(
        group, group.OS2ECP(key, static_cast<std::size_t>(publicKey.size())));
    // IEEE_1363 takes r and s side by side at fixed width, not DER, so the raw signature can be
    // passed as it is.
    Botan::PK_Verifier verifier(verifierKey, "EMSA1(SHA-256)", Botan::IEEE_1363);
    return verifier.verify_message(reinterpret_cast<const std::uint8_t *>(message.constData()),
        static_cast<std::size_t>(message.size()),
        reinterpret_cast<const std::uint8_t *>(signature.constData()),
        static_cast<std::size_t>(signature.size()));
}

// ECDSA-Sig-Value ::= SEQUENCE { r INTEGER, s INTEGER }, each a minimal positive integer.
QByteArray derSignature(const QByteArray &raw)
{
    // DER integers are signed, so a leading byte of 0x80 or more needs a zero before it, and other
    // leading zeros must go. For example 00 00 7f becomes 7f, 00 80 stays as it is, and 80 becomes
    // 00 80.
    const auto integer = [](QByteArray value) {
        while (value.size() > 1 && value[0] == '\0' && !(value[1] & 0x80))
            value.remove(0, 1);
        if (value[0] & 0x80)
            value.prepend('\0');
        // One length byte is enough: an integer takes at most 33 bytes, or 35 with its header, so
        // the body is at most 70, below the 128 where DER needs a longer form.
        return QByteArray(1, '\x02') + char(value.size()) + value;
    };
    const QByteArray body = integer(raw.left(32)) + integer(raw.mid(32));
    return QByteArray(1, '\x30') + char(body.size()) + body;
}

// SubjectPublicKeyInfo of a P-256 point, as PEM.
QByteArray publicKeyPem(const QByteArray &point)
{
    const QByteArray info
        = QByteArray::fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200") + point;
    return "-----BEGIN PUBLIC KEY-----\n" + info.toBase64() + "\n-----END PUBLIC KEY-----\n";
}

// Runs openssl dgst to verify; gives its exit code, or -1 when it could not run.
int opensslVerify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    QTemporaryDir dir;
    const auto write = [&](const char *name, const QByteArray &data) {
        QFile file(dir.filePath(name));
        // The file is closed and flushed when it goes out of scope at the return, so openssl finds
        // the complete data.
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    if (!dir.isValid() || !write("key.pem", publicKeyPem(publicKey)) || !write("message", message)
        || !write("sig.der", derSignature(signature)))
        return -1;
    QProcess openssl;
    openssl.start("openssl",
        {"dgst", "-sha256", "-verify", dir.filePath("key.pem"), "-signature", dir.filePath("sig.der"),
            dir.filePath("message")});
    if (!openssl.waitForFinished(20'000) || openssl.exitStatus() != QProcess::NormalExit)
        return -1;
    return openssl.exitCode();
}

TEST(ApprovalDecision, SignedWithTheApprovalKeyVerifiesElsewhere)
{
    const TestCompany c;
    CountingSigner signer(c.ownerApprover.key);
    const ApprovalDecision decision = goldenDecision();
    const SignedDecision signedDecision = runTask(decision.sign(signer, "owner-1"));

    EXPECT_EQ(signer.calls, 1);
    EXPECT_EQ(signedDecision.decision, decision);
    EXPECT_EQ(signedDecision.keyId, "owner-1");
    ASSERT_EQ(signedDecision.signature.size(), 64);
    // Taken from the certificate and not from the signer, so a pass also shows that the two belong
    // together.
    const QByteArray publicKey = c.ownerApprover.certificate.key;
    EXPECT_TRUE(botanVerifies(publicKey, decision.signingBytes(), signedDecision.signature));
    EXPECT_FALSE(botanVerifies(publicKey, decision.signingBytes() + " ", signedDecision.signature));
    EXPECT_EQ(opensslVerify(publicKey, decision.signingBytes(), signedDecision.signature), 0);
    // Expecting exactly 1 keeps this from passing when openssl could not run, which gives -1.
    EXPECT_EQ(opensslVerify(publicKey, "kuvra-approval-v1 decision{}", signedDecision.signature), 1);

    const Json json = signedDecision.toJson();
    EXPECT_EQ(json["decision"], decision.toJson());
    EXPECT_EQ(json["key"], "owner-1");
    const std::string sig = json["sig"];
    // 64 bytes are 21 groups of three and one byte over, so base64 gives 22 groups of four
    // characters, the last padded with two equals signs.
    EXPECT_EQ(sig.size(), 88u);
    EXPECT_EQ(sig.substr(86), "==");
    EXPECT_EQ(sig.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="),
        std::string::npos);
    EXPECT_EQ(bytes::fromBase64Url(sig), signedDecision.signature);
    EXPECT_EQ(json.size(), 3u);
}

TEST(ApprovalDecision, TheSignersRefusalPassesOut)
{
    const TestCompany c;
    CountingSigner signer(c.ownerApprover.key);
    signer.refusal = "The user cancelled";
    try {
        runTask(goldenDecision().sign(signer, "owner-1"));
        FAIL();
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "The user cancelled");
    }
}

} // namespace
} // namespace kuvra
