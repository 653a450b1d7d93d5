/*
 * Checks how a chain of device certificates is accepted or refused, and how one certificate is
 * written to JSON, signed and read back. A table pairs chains with either the leaf's device or the
 * refusal message, and one loop passes them to verifyChain with the company's anchor and a set of
 * revoked devices. Chains run leaf first, so a new certificate goes in front of its issuer's
 * chain. The later tests use the same shared company to pin the signed bytes and to damage valid
 * JSON one field at a time.
 */
#include "sync/certificate.h"
#include "sync/crypto_util.h"
#include "sync/errors.h"

#include "fixtures/test_company.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::TestCompany;
using testing::runTask;

// Built on the first call and then shared by all tests here, so keys and certificates agree
// between them. Access is const; a test that wants to alter a certificate copies it first.
const TestCompany &company()
{
    static const TestCompany instance;
    return instance;
}

P256SoftwareKey key(const char *id, std::uint32_t seed) { return TestCompany::keyFor(id, seed); }

// Each chain either passes with its leaf or is refused with its exact message.
struct ChainCase {
    // Handed to SCOPED_TRACE, so a failed expectation inside the shared loop says which row it
    // belongs to.
    std::string name;
    CertificateChain chain;
    std::string expected; // the leaf's device, or "!" and the refusal message
    // The empty default lets rows without revocations end after the expected text.
    RevokedDevices revoked = {};
};

std::vector<ChainCase> chainCases()
{
    const TestCompany &c = company();
    const auto root = c.rootKey;
    // Subject of the certificates the helpers below issue, which is why an accepted row built with
    // them expects "other" as its leaf.
    const auto other = key("other", 50);
    const QString b1 = "b1";
    const QString person = "p-x";
    using R = DeviceRole;

    // A certificate of `role` for "other", issued by `issuer`, ahead of the issuer's chain.
    const auto by = [&](const testing::TestDevice &issuer, R role, std::optional<QString> branch = {},
                        std::optional<QString> who = {}) {
        // Works on a copy, since the fixture's chain is reused by other rows. With c.owner as
        // issuer the result starts with "other", then "owner-1", which is the order in which
        // verifyChain expects subject and issuer.
        CertificateChain chain = issuer.chain;
        chain.prepend(c.issue(other, role, issuer.key, branch, who));
        return chain;
    };
    // The root has no certificate of its own in a chain; it is known through the anchor. A
    // certificate signed by it is therefore already a complete chain of one.
    const auto byRoot = [&](R role, std::optional<QString> branch = {}, std::optional<QString> who = {}) {
        return CertificateChain{c.issue(other, role, root, branch, who)};
    };

    // The expected text fixes which check reports, not just that the chain fails. Where a chain
    // breaks two rules, this pins the order of the checks: the last row holds a device that is
    // both revoked and repeated, and revocation must win.
    std::vector<ChainCase> cases = {
        // Every role pairing: root → owner, head; owner → head, admin; head → staff, member.
        {"root certifies owner", c.owner.chain, "owner-1"},
        {"root certifies company head", c.head.chain, "head-hq"},
        {"root certifies branch head", c.branchHead.chain, "head-b1"},
        {"owner certifies admin", c.admin.chain, "admin-1"},
        {"owner certifies head", by(c.owner, R::head, b1), "other"},
        {"branch head certifies staff", c.staff.chain, "staff-b1"},
        {"branch head certifies member", c.member.chain, "member-b1"},
        {"root may not certify admin", byRoot(R::admin), "!root may not certify admin"},
        {"root may not certify staff", byRoot(R::staff), "!root may not certify staff"},
        {"root may not certify member", byRoot(R::member, {}, person), "!root may not certify member"},
        {"owner may not certify owner", by(c.owner, R::owner), "!owner may not certify owner"},
        {"owner may not certify staff", by(c.owner, R::staff), "!owner may not certify staff"},
        {"owner may not certify member", by(c.owner, R::member, {}, person), "!owner may not certify member"},
        {"head may not certify head", by(c.head, R::head), "!head may not certify head"},
        {"head may not certify owner", by(c.head, R::owner), "!head may not certify owner"},
        {"head may not certify admin", by(c.head, R::admin), "!head may not certify admin"},
        {"admin certifies nothing", by(c.admin, R::member, {}, person), "!admin may not certify member"},
        {"admin may not certify admin", by(c.admin, R::admin), "!admin may not certify admin"},
        {"staff certifies nothing", by(c.staff, R::staff, b1), "!staff may not certify staff"},
        {"member certifies nothing", by(c.member, R::member, b1, person), "!member may not certify member"},

        // Chain shape.
        {"empty chain", {}, "!Chain length"},
        {"five certificates", {c.staff.certificate(), c.branchHead.certificate(), c.owner.certificate(),
                               c.head.certificate(), c.admin.certificate()}, "!Chain length"},
        {"missing issuer certificate", {c.staff.certificate()}, "!Chain does not reach the root"},
        {"owner naming a device as issuer",
         {TestCompany::signedWith(c.draft(other, R::owner, "owner-1"), root)}, "!Chain does not reach the root"},
        {"wrong issuer", {c.staff.certificate(), c.head.certificate()}, "!staff-b1 not issued by the next"},
        {"foreign company", {[&] {
             // The company is changed before signing, so the signature is made over the altered
             // body and the refusal has to come from the company check.
             DeviceCertificate foreign = c.draft(other, R::owner, "root");
             foreign.company = "co-else";
             return TestCompany::signedWith(foreign, root);
         }()}, "!Another company"},

        // Keys and signatures.
        {"signed by another root", {c.issue(other, R::owner, key("root", 51))}, "!Bad signature on other"},
        {"unsigned", {c.draft(other, R::owner, "root")}, "!Bad signature on other"},
        {"signature of another certificate", {[&] {
             // Here the edit comes after signing: the certificate keeps its old signature, which
             // no longer matches the body.
             DeviceCertificate forged = c.owner.certificate();
             forged.person = "p-admin";
             return forged;
         }()}, "!Bad signature on owner-1"},
        {"signed by a key outside the chain", {c.issue(other, R::staff, key("head-b1", 52), b1),
                                               c.branchHead.certificate()}, "!Bad signature on other"},
        {"invalid key", {[&] {
             DeviceCertificate bad = c.draft(other, R::owner, "root");
             // Index 64 is the last of the 65 key bytes, the low end of y in an uncompressed P-256
             // point. Flipping one bit keeps the length and x but takes the point off the curve.
             // The change precedes signing, so the key itself is what gets refused.
             bad.key[64] = char(bad.key[64] ^ 1);
             return TestCompany::signedWith(bad, root);
         }()}, "!other has an invalid key"},
        {"issue time outside canonical JSON", {[&] {
             DeviceCertificate bad = c.owner.certificate();
             // 2^60 is beyond the largest integer canonical JSON can hold, 2^53 - 1, so the signed
             // bytes cannot even be produced. Verification must still answer with an ordinary
             // refusal, because the loop below catches no other exception type. The edit is made
             // on a signed copy, as signing such a body would fail too.
             bad.issued = std::int64_t(1) << 60;
             return bad;
         }()}, "!Bad signature on owner-1"},

        // Branches.
        {"staff of another branch", by(c.branchHead, R::staff, QString("b2")), "!other outside its issuer branch"},
        {"branchless staff under a branch head", by(c.branchHead, R::staff), "!other outside its issuer branch"},
        {"staff of a branchless head, any branch", by(c.head, R::staff, QString("b7")), "other"},
        {"staff of a branchless head, no branch", by(c.head, R::staff), "other"},
        {"head of a branch under an owner", by(c.owner, R::head, QString("b9")), "other"},

        // Persons.
        {"member without person", by(c.branchHead, R::member, b1), "!other: a member needs person"},
        {"member with empty person", by(c.branchHead, R::member, b1, QString("")), "!other: a member needs person"},
        {"staff with person", by(c.branchHead, R::staff, b1, person), "!other: a staff has no person"},
        {"head with person", byRoot(R::head, {}, person), "!other: a head has no person"},
        {"owner with empty person", byRoot(R::owner, {}, QString("")), "!other: a owner has no person"},
        {"admin with empty person", by(c.owner, R::admin, {}, QString("")), "!other: a admin has no person"},
        {"owner without person", byRoot(R::owner), "other"},
        {"admin without person", by(c.owner, R::admin), "other"},

        // Revocation and repetition.
        {"revoked leaf", c.staff.chain, "!staff-b1 is revoked", {"staff-b1"}},
        {"revoked issuer", c.staff.chain, "!head-b1 is revoked", {"head-b1"}},
        {"revoked elsewhere", c.staff.chain, "staff-b1", {"member-b1", "owner-1"}},
        {"device appears twice", {TestCompany::signedWith(c.draft(other, R::staff, "other"), other),
                                  c.issue(other, R::head, root)}, "!other appears twice"},
        {"revoked device appearing twice fails first as revoked",
         {TestCompany::signedWith(c.draft(other, R::staff, "other"), other), c.issue(other, R::head, root)},
         "!other is revoked", {"other"}},
    };
    return cases;
}

TEST(VerifyChain, TableOfChains)
{
    for (const ChainCase &c : chainCases()) {
        SCOPED_TRACE(c.name);
        try {
            const DeviceCertificate leaf = verifyChain(c.chain, company().anchor, c.revoked);
            // No explicit failure is needed for a chain that should have been refused: a device
            // such as "other" cannot equal an expected text that starts with "!".
            EXPECT_EQ(leaf.device.toStdString(), c.expected);
            // The returned leaf must be the whole first certificate, not merely one with the same
            // device.
            EXPECT_EQ(leaf, c.chain.first());
        } catch (const CertificateRejected &error) {
            // An exception of another type leaves the loop and fails the test, and the rows after
            // it do not run.
            EXPECT_EQ("!" + error.message(), c.expected);
        }
    }
}

TEST(VerifyChain, RejectionPrintsWithItsName)
{
    try {
        // An empty chain is the shortest way to a refusal. Here what() is checked, which puts the
        // type name before the text that message() gives alone.
        verifyChain({}, company().anchor);
        FAIL();
    } catch (const CertificateRejected &error) {
        EXPECT_STREQ(error.what(), "CertificateRejected: Chain length");
    }
}

TEST(DeviceCertificate, BranchlessBodyGoldenBytes)
{
    DeviceCertificate certificate;
    certificate.company = "co";
    certificate.device = "owner-1";
    certificate.role = DeviceRole::owner;
    // 65 bytes are 21 groups of three and two left over, so the base64url text has 88 characters
    // and ends in a single "=".
    certificate.key = QByteArray(65, '\x04');
    certificate.issuer = "root";
    certificate.issued = 1700000000000;
    certificate.sig = QByteArray(64, '\0');
    // The keys come out sorted, whatever order the fields were set in. An unset branch is written
    // as null, an unset person is left out, and sig is left out even though it is set. Changing
    // any of this would invalidate signatures already made.
    EXPECT_EQ(certificate.signingBytes().toStdString(),
              R"({"branch":null,"company":"co","device":"owner-1","issued":1700000000000,"issuer":"root",)"
              R"("key":"BAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ=",)"
              R"("role":"owner","v":1})");

    certificate.person = "p-1";
    certificate.branch = "b1";
    EXPECT_EQ(certificate.body()["person"], "p-1");
    EXPECT_EQ(certificate.body()["branch"], "b1");
    EXPECT_FALSE(certificate.body().contains("sig"));
    // 64 zero bytes are 21 groups of three and one left over: 84 + 2 characters "A", then "==".
    EXPECT_EQ(certificate.toJson()["sig"], std::string(86, 'A') + "==");
}

TEST(DeviceCertificate, SignatureCoversTheNullBranch)
{
    const DeviceCertificate &owner = company().owner.certificate();
    nlohmann::json withoutBranch = owner.body();
    // Leaves a body that differs from the signed one by the missing key. nlohmann::json keeps
    // object keys sorted and dump() adds no spaces, so layout is not what makes the second check
    // fail. The first check shows that key and signature do match the full body.
    withoutBranch.erase("branch");
    EXPECT_TRUE(verifyP256(company().rootKey.publicKey(), owner.signingBytes(), *owner.sig));
    EXPECT_FALSE(verifyP256(company().rootKey.publicKey(),
                            QByteArray::fromStdString(withoutBranch.dump()), *owner.sig));
}

TEST(DeviceCertificate, JsonRoundTripAndSignedBy)
{
    // These devices differ in their optional fields: the staff certificate has a branch, and a
    // member must also have a person.
    for (const auto *device : {&company().staff, &company().member, &company().owner, &company().head}) {
        const DeviceCertificate &certificate = device->certificate();
        EXPECT_EQ(DeviceCertificate::fromJson(certificate.toJson()), certificate);
    }
    DeviceCertificate unsigned_ = company().owner.certificate();
    unsigned_.sig.reset();
    // company() gives const access, so signedBy gets a local copy of the root key.
    P256SoftwareKey root = company().rootKey;
    const DeviceCertificate signedCopy = runTask(unsigned_.signedBy(root));
    EXPECT_EQ(signedCopy, company().owner.certificate());
    // signedBy returns a new certificate and leaves the one it was called on unsigned.
    EXPECT_FALSE(unsigned_.sig.has_value());
    EXPECT_FALSE(DeviceCertificate::fromJson(unsigned_.toJson()).sig.has_value());
}

TEST(DeviceCertificate, MalformedJsonIsAFormatError)
{
    const nlohmann::json good = company().staff.certificate().toJson();
    struct Case {
        const char *name;
        std::function<void(nlohmann::json &)> change;
        // Null where only the FormatError type is checked.
        const char *message; // exact message where one is fixed
    };
    // Some rows sit close to valid input. 1.0 compares equal to 1 in nlohmann::json, so the
    // version's type has to be checked as well. 2^63 is one above the largest signed 64-bit value.
    // Cutting the 88-character key to 87 removes just its padding, and "+" belongs to standard
    // base64 but not to base64url.
    const std::vector<Case> cases = {
        {"version 2", [](nlohmann::json &j) { j["v"] = 2; }, "Certificate version"},
        {"version missing", [](nlohmann::json &j) { j.erase("v"); }, "Certificate version"},
        {"version as float", [](nlohmann::json &j) { j["v"] = 1.0; }, "Certificate version"},
        {"version as text", [](nlohmann::json &j) { j["v"] = "1"; }, "Certificate version"},
        {"company missing", [](nlohmann::json &j) { j.erase("company"); }, nullptr},
        {"device as number", [](nlohmann::json &j) { j["device"] = 7; }, nullptr},
        {"issuer null", [](nlohmann::json &j) { j["issuer"] = nullptr; }, nullptr},
        {"issued as text", [](nlohmann::json &j) { j["issued"] = "1700000000000"; }, nullptr},
        {"issued as float", [](nlohmann::json &j) { j["issued"] = 1.7e12; }, nullptr},
        {"issued beyond 64 bits", [](nlohmann::json &j) { j["issued"] = std::uint64_t(1) << 63; }, nullptr},
        {"unknown role", [](nlohmann::json &j) { j["role"] = "king"; }, nullptr},
        {"role in capitals", [](nlohmann::json &j) { j["role"] = "Staff"; }, nullptr},
        {"branch as number", [](nlohmann::json &j) { j["branch"] = 1; }, nullptr},
        {"person as list", [](nlohmann::json &j) { j["person"] = nlohmann::json::array(); }, nullptr},
        {"key missing", [](nlohmann::json &j) { j.erase("key"); }, nullptr},
        {"key without padding", [](nlohmann::json &j) { j["key"] = j["key"].get<std::string>().substr(0, 87); }, nullptr},
        {"key in standard base64", [](nlohmann::json &j) { j["key"] = "+" + j["key"].get<std::string>().substr(1); }, nullptr},
        {"sig as number", [](nlohmann::json &j) { j["sig"] = 5; }, nullptr},
        {"sig with a stray character", [](nlohmann::json &j) { j["sig"] = j["sig"].get<std::string>() + "!"; }, nullptr},
        {"not an object", [](nlohmann::json &j) { j = nlohmann::json::array({j}); }, nullptr},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so damage does not add up.
        nlohmann::json json = good;
        c.change(json);
        try {
            DeviceCertificate::fromJson(json);
            // ADD_FAILURE records the failure and goes on to the next case, where FAIL would end
            // the test.
            ADD_FAILURE() << c.name;
        } catch (const FormatError &error) {
            if (c.message) {
                EXPECT_EQ(error.message(), c.message) << c.name;
            }
        }
    }

    // For optional fields null means the same as absent, while a null issuer is refused above.
    // Unknown keys are ignored, and the branch must survive the changes around it.
    nlohmann::json optionalAsNull = good;
    optionalAsNull["person"] = nullptr;
    optionalAsNull["sig"] = nullptr;
    optionalAsNull["extra"] = {{"ignored", true}};
    const DeviceCertificate parsed = DeviceCertificate::fromJson(optionalAsNull);
    EXPECT_FALSE(parsed.person.has_value());
    EXPECT_FALSE(parsed.sig.has_value());
    EXPECT_EQ(parsed.branch, QString("b1"));
}

TEST(DeviceRole, NamesInOrder)
{
    const QStringList names = {"owner", "head", "admin", "staff", "member"};
    for (int i = 0; i < names.size(); ++i) {
        // The cast ties the list to the enumerators' numeric values, so reordering DeviceRole
        // breaks this test even if each name still maps back to its role.
        EXPECT_EQ(roleName(DeviceRole(i)), names[i]);
        EXPECT_EQ(roleFromName(names[i]), DeviceRole(i));
    }
    // "root" appears as an issuer in certificates but is not a role a device can hold.
    EXPECT_FALSE(roleFromName("root").has_value());
}

} // namespace
} // namespace kuvra
