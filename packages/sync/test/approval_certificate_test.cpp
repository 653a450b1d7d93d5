/*
 * Tests the certificates that make a device an approver and the directory that accepts and looks
 * them up. Adding a certificate checks it and its issuer, while a lookup follows the chain of
 * issuers again, so a later revocation hides certificates already stored. The fixture starts with
 * an owner certified by the root and an admin certified by the owner. The last tests cover the
 * signed bytes and the JSON form without a directory.
 */
#include "sync/approval_certificate.h"
#include "sync/crypto_util.h"

#include "fixtures/test_company.h"
#include "support/failure_message.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::TestCompany;

std::string rejection(const std::function<void()> &action)
{
    return testing::failureMessage<ApprovalRejected>(action);
}

class ApprovalDirectoryTest : public ::testing::Test {
protected:
    TestCompany c;
    RevokedDevices revoked;
    // The lambda hands out the current set at each call, so assigning to revoked takes effect
    // without building the directory anew.
    ApprovalDirectory directory{c.anchor, [this] { return revoked; }};

    void SetUp() override
    {
        // The owner goes first: the admin's certificate is issued by the owner, and an issuer the
        // directory does not know is refused.
        directory.add(c.ownerApprover.certificate);
        directory.add(c.adminApprover.certificate);
    }

    // Makes a certificate for the device, signed by issuer; unless certify is set, its holder may
    // not certify others.
    ApprovalCertificate approver(const char *device, std::uint32_t seed, const P256SoftwareKey &issuer,
                                 bool certify = false) const
    {
        return c.approval(TestCompany::keyFor(device, seed), device, QString("p-") + device, issuer, certify);
    }
};

TEST_F(ApprovalDirectoryTest, AcceptsRootAndCertifyingApprovers)
{
    EXPECT_EQ(directory["owner-1"], c.ownerApprover.certificate);
    EXPECT_EQ(directory["admin-1"], c.adminApprover.certificate);
    EXPECT_FALSE(directory["staff-b1"].has_value());
}

TEST_F(ApprovalDirectoryTest, RefusalMessages)
{
    ApprovalCertificate foreign = approver("x", 80, c.rootKey);
    foreign.company = "co-else";
    // Signed again after the change, so the signature is good and the company is the one thing
    // wrong.
    foreign = TestCompany::signedWith(foreign, c.rootKey);
    ApprovalCertificate badKey = approver("x", 80, c.rootKey);
    // 65 bytes starting with 0x04 have the shape of an uncompressed P-256 point, so length and
    // first byte alone would not expose this key.
    badKey.key = QByteArray(65, '\x04');
    ApprovalCertificate self = approver("x", 80, c.rootKey);
    // Neither this nor badKey is signed again. Their expected messages therefore also show that
    // key and issuer are checked before the signature.
    self.issuer = "x";
    ApprovalCertificate unsigned_ = approver("x", 80, c.rootKey);
    unsigned_.sig.reset();
    ApprovalCertificate tampered = approver("x", 80, c.ownerApprover.key);
    // Appended after signing, so the stored signature no longer covers the roles.
    tampered.roles.append("finance");
    // Signed by the owner's device key rather than its approval key.
    const ApprovalCertificate deviceKeySigned = approver("x", 80, c.owner.key);

    // Issuer faults are reported ahead of signature faults. The last entry claims the root's name
    // with a different key, so it passes as to issuer and fails on the signature.
    const std::vector<std::pair<ApprovalCertificate, std::string>> cases = {
        {foreign, "Another company"},
        {badKey, "Not a P-256 key"},
        {self, "A key can't certify itself"},
        {approver("x", 80, c.adminApprover.key), "admin-1 may not certify approvers"},
        {approver("x", 80, TestCompany::keyFor("nobody", 81)), "nobody may not certify approvers"},
        {unsigned_, "The signature does not verify"},
        {tampered, "The signature does not verify"},
        {deviceKeySigned, "The signature does not verify"},
        {approver("x", 80, TestCompany::keyFor("root", 82)), "The signature does not verify"},
    };
    for (const auto &[certificate, message] : cases) {
        EXPECT_EQ(rejection([&] { directory.add(certificate); }), message);
        // A refused certificate must leave nothing behind that a lookup could find.
        EXPECT_FALSE(directory["x"].has_value()) << message;
    }

    try {
        directory.add(self);
    } catch (const ApprovalRejected &error) {
        EXPECT_STREQ(error.what(), "ApprovalRejected: A key can't certify itself");
    }
}

TEST_F(ApprovalDirectoryTest, LivenessWalksAtMostNineCertificates)
{
    // a1 is certified by the root, each further one by the one before.
    P256SoftwareKey issuer = c.rootKey;
    for (std::uint32_t i = 1; i <= 10; ++i) {
        const QString id = QString("a%1").arg(i);
        // Seeds are 200 + i, which lets the end of the test rebuild a5's key with seed 205.
        const P256SoftwareKey key = TestCompany::keyFor(id, 200 + i);
        // Adding a10 succeeds because its issuer a9 is still within reach. The lookup of a10
        // itself would walk ten certificates, from a10 down to a1, and gives nothing.
        directory.add(c.approval(key, id, "p-" + id, issuer, true));
        issuer = key;
    }
    EXPECT_TRUE(directory["a9"].has_value());
    EXPECT_FALSE(directory["a10"].has_value());

    // a2 stands on a1 alone and stays live. a4 and a5 were not revoked themselves, but their
    // chains run through a3.
    revoked = {"a3"};
    EXPECT_TRUE(directory["a2"].has_value());
    EXPECT_FALSE(directory["a3"].has_value());
    EXPECT_FALSE(directory["a4"].has_value());
    EXPECT_EQ(rejection([&] { directory.add(approver("x", 80, TestCompany::keyFor("a5", 205))); }),
              "a5 may not certify approvers");
}

TEST_F(ApprovalDirectoryTest, NewerAddReplacesWithoutComparingTimes)
{
    ApprovalCertificate earlier = c.ownerApprover.certificate;
    // The older issue time does not keep it from replacing the newer certificate: the last one
    // added wins.
    earlier.issued -= 1000;
    earlier.roles = {"all"};
    earlier = TestCompany::signedWith(earlier, c.rootKey);
    directory.add(earlier);
    EXPECT_EQ(directory["owner-1"], earlier);
}

TEST(ApprovalCertificate, SigningBytesCarryTheLabel)
{
    const TestCompany c;
    const ApprovalCertificate &certificate = c.adminApprover.certificate;
    // The label in front of the JSON ties the signature to approvals, so it cannot be reused for
    // another kind of signed data with a different label.
    ASSERT_TRUE(certificate.signingBytes().startsWith("kuvra-sync-v1 approval{\"certify\":false,\"company\":"));
    EXPECT_TRUE(verifyP256(c.ownerApprover.key.publicKey(), certificate.signingBytes(), *certificate.sig));

    ApprovalCertificate unsigned_ = certificate;
    unsigned_.sig.reset();
    P256SoftwareKey key = c.ownerApprover.key;
    EXPECT_EQ(kuvra::testing::runTask(unsigned_.signedBy(key)), certificate);
}

TEST(ApprovalCertificate, JsonReadingAndDefaults)
{
    const TestCompany c;
    const nlohmann::json good = c.adminApprover.certificate.toJson();
    EXPECT_EQ(ApprovalCertificate::fromJson(good), c.adminApprover.certificate);

    // The owner certified the admin, so its flag was true; reading false after the erase shows the
    // default at work. Writing it back states the flag explicitly.
    nlohmann::json noCertify = c.ownerApprover.certificate.toJson();
    noCertify.erase("certify");
    EXPECT_FALSE(ApprovalCertificate::fromJson(noCertify).certify);
    EXPECT_EQ(ApprovalCertificate::fromJson(noCertify).toJson()["certify"], false);
    noCertify["certify"] = nullptr;
    EXPECT_FALSE(ApprovalCertificate::fromJson(noCertify).certify);

    struct Case {
        const char *name;
        std::function<void(nlohmann::json &)> change;
        const char *message;
    };
    // A null message means that the type FormatError is checked but not its wording. Version 1.0
    // is refused although it equals 1 as a number.
    const std::vector<Case> cases = {
        {"version 2", [](nlohmann::json &j) { j["v"] = 2; }, "Approval certificate version"},
        {"version as float", [](nlohmann::json &j) { j["v"] = 1.0; }, "Approval certificate version"},
        {"name missing", [](nlohmann::json &j) { j.erase("name"); }, nullptr},
        {"roles missing", [](nlohmann::json &j) { j.erase("roles"); }, nullptr},
        {"roles not a list", [](nlohmann::json &j) { j["roles"] = "approver"; }, nullptr},
        {"a role that is a number", [](nlohmann::json &j) { j["roles"] = {"approver", 3}; }, nullptr},
        {"certify as text", [](nlohmann::json &j) { j["certify"] = "true"; }, nullptr},
        {"issued as float", [](nlohmann::json &j) { j["issued"] = 1.5; }, nullptr},
        {"bad key base64", [](nlohmann::json &j) { j["key"] = "%%%%"; }, nullptr},
        {"not an object", [](nlohmann::json &j) { j = 5; }, nullptr},
    };
    for (const Case &testCase : cases) {
        // A fresh copy for each case keeps it to a single fault.
        nlohmann::json json = good;
        testCase.change(json);
        try {
            ApprovalCertificate::fromJson(json);
            ADD_FAILURE() << testCase.name;
        } catch (const FormatError &error) {
            if (testCase.message) {
                EXPECT_EQ(error.message(), testCase.message) << testCase.name;
            }
        }
    }
}

} // namespace
} // namespace kuvra
