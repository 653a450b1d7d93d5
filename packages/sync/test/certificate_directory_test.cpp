/*
 * Checks what CertificateDirectory keeps and what it gives out. Certificates enter through add()
 * or resolve(), which verify the chain against the anchor, and are held per device, where a newer
 * one replaces an older one but the key may not change. The lookups fall into two groups: the
 * known ones and publicKeyOf answer from what is held, while certificateOf also walks up the
 * issuers and asks for the revoked devices each time.
 */
#include "sync/certificate.h"
#include "sync/errors.h"

#include "fixtures/test_company.h"
#include "support/failure_message.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::TestCompany;

std::string rejection(const std::function<void()> &action)
{
    return testing::failureMessage<CertificateRejected>(action);
}

// The directory gets a function that reads the revoked member, so a test changes the outcome of
// later lookups just by assigning to it. The company is declared first because the directory is
// built from its anchor.
class CertificateDirectoryTest : public ::testing::Test {
protected:
    TestCompany c;
    RevokedDevices revoked;
    CertificateDirectory directory{c.anchor, [this] { return revoked; }};

    // A certificate for device with the given key seed and issue time, under head-b1.
    DeviceCertificate staffCertificate(std::uint32_t seed, std::int64_t issued) const
    {
        DeviceCertificate certificate = c.draft(TestCompany::keyFor("staff-b1", seed), DeviceRole::staff,
                                                "head-b1", QString("b1"));
        // Set before signing, so that the signature covers the changed time. Seed 6 gives the key
        // that staff-b1 already has in the test company; another seed gives the same device a
        // different key.
        certificate.issued = issued;
        return TestCompany::signedWith(certificate, c.branchHead.key);
    }
};

TEST_F(CertificateDirectoryTest, HoldsVerifiedChainsAndBuildsKnownChains)
{
    // Adding one chain stores its issuers too, which is why head-b1 is known below without having
    // been added by itself.
    EXPECT_EQ(directory.add(c.staff.chain), c.staff.certificate());
    EXPECT_EQ(directory.knownChainOf("staff-b1"), c.staff.chain);
    EXPECT_EQ(directory.knownChainOf("head-b1"), c.branchHead.chain);
    // The root needs no certificate, so its chain is empty but present. An unknown device such as
    // owner-1 gives no chain at all, and callers must keep the two apart.
    EXPECT_EQ(directory.knownChainOf("root"), CertificateChain());
    EXPECT_FALSE(directory.knownChainOf("owner-1").has_value());
    EXPECT_EQ(directory.publicKeyOf("staff-b1"), c.staff.key.publicKey());
    EXPECT_FALSE(directory.publicKeyOf("owner-1").has_value());
    EXPECT_EQ(directory.certificateOf("staff-b1"), c.staff.certificate());

    // A chain that does not verify stores nothing.
    EXPECT_EQ(rejection([&] { directory.add({c.owner.certificate(), c.head.certificate()}); }),
              "owner-1 not issued by the next");
    EXPECT_FALSE(directory.knownCertificateOf("owner-1").has_value());
}

TEST_F(CertificateDirectoryTest, NewerCertificateWinsAndAnotherKeyIsRefused)
{
    const std::int64_t t = TestCompany::issuedAt;
    directory.add(c.staff.chain);

    // One unit older than the certificate held: add() accepts the chain but leaves the newer
    // certificate in place.
    const DeviceCertificate older = staffCertificate(6, t - 1);
    directory.add({older, c.branchHead.certificate()});
    EXPECT_EQ(directory.knownCertificateOf("staff-b1"), c.staff.certificate());

    // With equal times the one presented last is kept, so only a strictly older certificate loses.
    DeviceCertificate sameTime = c.staff.certificate();
    sameTime.sig = TestCompany::signedWith(sameTime, c.branchHead.key).sig; // equal but stored anew
    directory.add({sameTime, c.branchHead.certificate()});
    EXPECT_EQ(directory.knownCertificateOf("staff-b1"), sameTime);

    const DeviceCertificate newer = staffCertificate(6, t + 5);
    EXPECT_EQ(directory.resolve({newer, c.branchHead.certificate()}, {}),
              (CertificateChain{newer, c.branchHead.certificate()}));
    EXPECT_EQ(directory.knownCertificateOf("staff-b1"), newer);

    // Presenting the older certificate resolves to the newer one the directory keeps.
    EXPECT_EQ(directory.resolve(c.staff.chain, {}).first(), newer);

    // It has the latest time of all, yet it is refused: the first key seen for a device stays
    // bound to it, and a later time cannot override that. Both the certificate and the key held
    // before remain.
    const DeviceCertificate otherKey = staffCertificate(66, t + 10);
    EXPECT_EQ(rejection([&] { directory.resolve({otherKey, c.branchHead.certificate()}, {}); }),
              "staff-b1 is bound to another key");
    EXPECT_EQ(directory.knownCertificateOf("staff-b1"), newer);
    EXPECT_EQ(directory.publicKeyOf("staff-b1"), c.staff.key.publicKey());
}

TEST_F(CertificateDirectoryTest, ResolveChecksRevocationsOnTheKnownChain)
{
    // The revoked devices passed here are separate from the provider's, which stays empty in this
    // test. A revoked issuer is enough to refuse the member below it, and the error names the
    // device that is revoked.
    EXPECT_EQ(directory.resolve(c.member.chain, {}), c.member.chain);
    EXPECT_EQ(rejection([&] { directory.resolve(c.member.chain, {"head-b1"}); }), "head-b1 is revoked");
    EXPECT_EQ(rejection([&] { directory.resolve(c.member.chain, {"member-b1"}); }), "member-b1 is revoked");
    // A refusal for revocation removes nothing: the certificate stored by the first resolve is
    // still held.
    EXPECT_EQ(directory.knownCertificateOf("member-b1"), c.member.certificate());
}

TEST_F(CertificateDirectoryTest, RevokedDevicesVanishFromLookups)
{
    directory.add(c.staff.chain);
    directory.add(c.member.chain);
    directory.add(c.admin.chain);

    // Revoking head-b1 also hides staff-b1 and member-b1, whose chains run through it. admin-1 has
    // no such link and stays visible.
    revoked = {"head-b1"}; // the provider is asked at each lookup
    EXPECT_FALSE(directory.certificateOf("staff-b1").has_value());
    EXPECT_FALSE(directory.certificateOf("member-b1").has_value());
    EXPECT_FALSE(directory.certificateOf("head-b1").has_value());
    EXPECT_EQ(directory.certificateOf("admin-1"), c.admin.certificate());
    // Unchecked lookups still answer.
    EXPECT_EQ(directory.knownCertificateOf("staff-b1"), c.staff.certificate());
    EXPECT_EQ(directory.publicKeyOf("staff-b1"), c.staff.key.publicKey());

    // This replaces the earlier set, so staff-b1 comes back without being added again: revocation
    // is never written into what is held. It also works only downwards, as owner-1 is still found
    // while admin-1 is revoked.
    revoked = {"admin-1"};
    EXPECT_EQ(directory.certificateOf("staff-b1"), c.staff.certificate());
    EXPECT_FALSE(directory.certificateOf("admin-1").has_value());
    EXPECT_EQ(directory.certificateOf("owner-1"), c.owner.certificate());
}

TEST_F(CertificateDirectoryTest, KnownChainStopsAfterFourCertificates)
{
    // Held certificates that loop on each other (as a corrupted store could hand in) end the
    // walk instead of running forever.
    DeviceCertificate a = c.owner.certificate();
    a.issuer = "owner-2";
    DeviceCertificate b = c.owner.certificate();
    b.device = "owner-2";
    b.issuer = "owner-1";
    // owner-1 names owner-2 as its issuer and owner-2 names owner-1, so no step ever arrives at
    // the root. Both lookups then give nothing instead of a partial chain.
    const CertificateDirectory looped(c.anchor, {}, {{"owner-1", a}, {"owner-2", b}});
    EXPECT_FALSE(looped.knownChainOf("owner-1").has_value());
    EXPECT_FALSE(looped.certificateOf("owner-1").has_value());
}

TEST_F(CertificateDirectoryTest, DeviceNamedRootBindsNoKey)
{
    // The root key really did issue this certificate, but the id "root" already belongs to the
    // anchor's key. If it were accepted, a device could put its own key in the place of the
    // root's.
    const DeviceCertificate named = c.issue(TestCompany::keyFor("root", 70), DeviceRole::owner, c.rootKey);
    EXPECT_EQ(rejection([&] { directory.resolve({named}, {}); }), "root is bound to another key");
    EXPECT_FALSE(directory.certificateOf("root").has_value());
}

// The plain directory is just a map from device to key: there are no certificates behind it, and
// an unknown device gives an empty optional instead of an empty key.
TEST(MapKeyDirectory, LooksUpKeys)
{
    const MapKeyDirectory keys({{"d1", QByteArray("k1")}});
    EXPECT_EQ(keys.publicKeyOf("d1"), QByteArray("k1"));
    EXPECT_FALSE(keys.publicKeyOf("d2").has_value());
}

} // namespace
} // namespace kuvra
