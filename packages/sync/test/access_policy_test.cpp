/*
 * Tests who may write which rows in which scope, from the bare rules up to whole batches and
 * snapshots. The first tests take mayRead, mayWrite, TableSpec and SyncManifest one at a time.
 * RolePolicyTest then joins them: a policy looks up the author or signer in a directory of
 * certificates and checks the batch against a manifest. The certificates and the scope list at the
 * top are shared constants, and the expectations in the role table depend on the order of that
 * list.
 */
#include "sync/access_policy.h"
#include "sync/change.h"
#include "sync/errors.h"
#include "sync/manifest.h"
#include "sync/snapshot.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

// No branch makes the certificate company-wide. No signature is set, so these certificates suit
// tests of rules, not of signature checks.
DeviceCertificate certificate(const char *device, DeviceRole role, std::optional<QString> branch = {},
                              const char *issuer = "root")
{
    DeviceCertificate certificate;
    certificate.company = "co-1";
    certificate.device = QString::fromLatin1(device);
    certificate.role = role;
    certificate.branch = std::move(branch);
    certificate.issuer = QString::fromLatin1(issuer);
    return certificate;
}

const DeviceCertificate companyHead = certificate("head-hq", DeviceRole::head);
const DeviceCertificate branchHead = certificate("head-b1", DeviceRole::head, "b1");
const DeviceCertificate staff = certificate("staff-b1", DeviceRole::staff, "b1", "head-b1");
const DeviceCertificate owner = certificate("owner-1", DeviceRole::owner);
const DeviceCertificate admin = certificate("admin-1", DeviceRole::admin, std::nullopt, "owner-1");
const DeviceCertificate member = certificate("member-b1", DeviceRole::member, "b1", "head-b1");

// The position here is the index into Access::expected, so adding or moving a scope means changing
// each row's string in the same way.
const std::vector<SyncScope> scopes = {SyncScope::company(),      SyncScope::restricted(), SyncScope::branch("b1"),
                                       SyncScope::kiosk("b1"),    SyncScope::branch("b2"), SyncScope::kiosk("b2")};

struct Access {
    const DeviceCertificate *certificate;
    // One letter per scope above: r read only, w write only, b both, - neither.
    const char *expected;
};

TEST(AccessRules, RolesAgainstScopes)
{
    // For example "r-bb--" for the head of b1 reads: company read only, restricted nothing, branch
    // b1 and its kiosk both, and nothing in b2. Owner, admin and member get no access here, even
    // the member whose certificate names b1.
    const Access table[] = {
        {&companyHead, "bbbbbb"}, {&branchHead, "r-bb--"}, {&staff, "r-bb--"},
        {&owner, "------"},       {&admin, "------"},      {&member, "------"},
    };
    for (const Access &row : table) {
        for (std::size_t i = 0; i < scopes.size(); ++i) {
            SCOPED_TRACE(row.certificate->device.toStdString() + " " + scopes[i].toString().toStdString());
            const char expected = row.expected[i];
            EXPECT_EQ(mayRead(*row.certificate, scopes[i]), expected == 'r' || expected == 'b');
            EXPECT_EQ(mayWrite(*row.certificate, scopes[i]), expected == 'w' || expected == 'b');
        }
    }
}

TEST(TableSpec, WritersAndOwnRows)
{
    // The last field lists roles held to their own rows; the empty third field leaves the table
    // open to other roles too. A row is a device's own when its id is the device id itself or
    // starts with the id and a colon.
    const TableSpec ownRows{MergeKind::event, ScopeLevel::kiosk, std::nullopt, {DeviceRole::staff}};
    EXPECT_TRUE(ownRows.allows(DeviceRole::staff, "d1", "d1"));
    EXPECT_TRUE(ownRows.allows(DeviceRole::staff, "d1", "d1:x"));
    EXPECT_TRUE(ownRows.allows(DeviceRole::staff, "d1", "d1:"));
    EXPECT_FALSE(ownRows.allows(DeviceRole::staff, "d1", "d2"));
    // Shares the prefix "d1" but lacks the colon, so a plain prefix test would wrongly let device
    // d1 write rows of a device d1x.
    EXPECT_FALSE(ownRows.allows(DeviceRole::staff, "d1", "d1x"));
    EXPECT_FALSE(ownRows.allows(DeviceRole::staff, "d1", "x:d1"));
    // The head is not in the own-rows set, so another device's row is fine.
    EXPECT_TRUE(ownRows.allows(DeviceRole::head, "d1", "d2"));

    const TableSpec headOnly{MergeKind::record, ScopeLevel::company, std::set{DeviceRole::head}, {}};
    EXPECT_TRUE(headOnly.allows(DeviceRole::head, "d1", "anything"));
    // The writers set decides first: staff is outside it, and owning the row does not help.
    EXPECT_FALSE(headOnly.allows(DeviceRole::staff, "d1", "d1"));
}

TEST(SyncManifest, MergeRefusesATableDeclaredTwice)
{
    const SyncManifest app(SyncManifest::Tables{{"sales", TableSpec{}}, {"punches", TableSpec{MergeKind::event, ScopeLevel::kiosk, std::nullopt, {}}}});
    const SyncManifest merged = SyncManifest::merge({app, SyncManifest::system()});
    // Two tables from the app and four from the system manifest.
    EXPECT_EQ(merged.tables().size(), 6u);
    ASSERT_NE(merged.spec("sync_secrets"), nullptr);
    EXPECT_EQ(*merged.spec("sync_secrets"),
              (TableSpec{MergeKind::record, ScopeLevel::company, std::set{DeviceRole::head}, {}}));
    EXPECT_EQ(*merged.spec("sync_revocations"), (TableSpec{MergeKind::event, ScopeLevel::company, std::nullopt, {}}));
    EXPECT_EQ(merged.spec("missing"), nullptr);

    const SyncManifest clash(SyncManifest::Tables{{"sync_hq", TableSpec{}}});
    try {
        SyncManifest::merge({clash, SyncManifest::system()});
        // Reached when merge let the clash pass; without it a merge that stopped throwing would
        // leave the test green.
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), "Table declared by two manifests");
        EXPECT_EQ(error.argument(), "manifests");
        EXPECT_EQ(error.offendingValue(), "sync_hq");
    }
}

class RolePolicyTest : public ::testing::Test {
protected:
    // The directory asks for this set through the lambda, so a test can revoke a device after the
    // directory and policy are built. Members are initialised in the order they are declared,
    // which is why the directory comes before the policy that takes it.
    QSet<QString> revoked;
    CertificateDirectory directory{TrustAnchor{"co-1", {}}, [this] { return revoked; },
                                   QHash<QString, DeviceCertificate>{{"head-hq", companyHead},
                                                                     {"head-b1", branchHead},
                                                                     {"staff-b1", staff},
                                                                     {"owner-1", owner}}};
    RolePolicy policy{directory};
    const SyncManifest manifest{SyncManifest::Tables{
        {"punches", TableSpec{MergeKind::event, ScopeLevel::kiosk, std::nullopt, {DeviceRole::staff}}},
        {"prices", TableSpec{MergeKind::record, ScopeLevel::branch, std::set{DeviceRole::head}, {}}}}};

    static ChangeBatch batch(const char *author, SyncScope scope, const char *table, const char *row)
    {
        ChangeBatch::Fields fields;
        fields.company = "co-1";
        fields.minApp = "1.2.0";
        fields.scope = std::move(scope);
        fields.author = QString::fromLatin1(author);
        // The change carries the same author in its clock stamp as the batch does.
        fields.changes = {Change(Hlc(1, 0, fields.author), QString::fromLatin1(table), QString::fromLatin1(row),
                                 ChangeOp::insert)};
        return ChangeBatch(std::move(fields));
    }

    static Snapshot snapshot(const char *signer, SyncScope scope)
    {
        Snapshot::Fields fields;
        fields.company = "co-1";
        fields.minApp = "1.2.0";
        fields.signer = QString::fromLatin1(signer);
        fields.scope = std::move(scope);
        return Snapshot(std::move(fields));
    }

    // The message must match exactly, which shows that the intended rule refused the call and not
    // another one. An exception of another type is not caught here and fails the test.
    template<typename Check>
    static void expectRefused(Check check, const std::string &message)
    {
        try {
            check();
            ADD_FAILURE() << "allowed: " << message;
        } catch (const BatchRejected &error) {
            EXPECT_EQ(error.message(), message);
        }
    }
};

TEST_F(RolePolicyTest, ChecksAuthorScopeAndRows)
{
    EXPECT_NO_THROW(policy.check(batch("staff-b1", SyncScope::kiosk("b1"), "punches", "staff-b1:7"), manifest));
    // Row "anyone" does not belong to head-hq, but the own-rows limit on punches names staff
    // alone.
    EXPECT_NO_THROW(policy.check(batch("head-hq", SyncScope::kiosk("b2"), "punches", "anyone"), manifest));
    EXPECT_NO_THROW(policy.check(batch("head-b1", SyncScope::branch("b1"), "prices", "p1"), manifest));

    expectRefused([&] { policy.check(batch("stranger", SyncScope::kiosk("b1"), "punches", "x"), manifest); },
                  "No certificate for stranger");
    // The row is the author's own, so the scope is what refuses it: staff may read company but not
    // write it.
    expectRefused([&] { policy.check(batch("staff-b1", SyncScope::company(), "punches", "staff-b1"), manifest); },
                  "staff staff-b1 may not write company");
    expectRefused([&] { policy.check(batch("owner-1", SyncScope::kiosk("b1"), "punches", "owner-1"), manifest); },
                  "owner owner-1 may not write kiosk:b1");
    // Scope and table are right here; the row id starts with another device's id.
    expectRefused([&] { policy.check(batch("staff-b1", SyncScope::kiosk("b1"), "punches", "head-b1:1"), manifest); },
                  "staff staff-b1 may not write punches head-b1:1");
    // Staff may write in branch:b1, yet prices names head as its only writer.
    expectRefused([&] { policy.check(batch("staff-b1", SyncScope::branch("b1"), "prices", "p1"), manifest); },
                  "staff staff-b1 may not write prices p1");
    // A table absent from the manifest is refused with the same wording as a forbidden row.
    expectRefused([&] { policy.check(batch("head-b1", SyncScope::branch("b1"), "unknown", "p1"), manifest); },
                  "head head-b1 may not write unknown p1");
}

TEST_F(RolePolicyTest, OnlyAnUnrevokedCompanyHeadSignsSnapshots)
{
    EXPECT_NO_THROW(policy.checkSnapshot(snapshot("head-hq", SyncScope::restricted())));
    // head-b1 may write to kiosk:b1, so the right to write a scope does not bring the right to
    // sign its snapshot.
    expectRefused([&] { policy.checkSnapshot(snapshot("head-b1", SyncScope::kiosk("b1"))); },
                  "head-b1 may not sign a snapshot of kiosk:b1");
    expectRefused([&] { policy.checkSnapshot(snapshot("nobody", SyncScope::company())); },
                  "nobody may not sign a snapshot of company");
    // The same signer passed above, so this also shows that the revoked set is read again at a
    // later check.
    revoked.insert("head-hq");
    expectRefused([&] { policy.checkSnapshot(snapshot("head-hq", SyncScope::company())); },
                  "head-hq may not sign a snapshot of company");
}

TEST(AllowAllPolicy, AllowsEverything)
{
    // Company and author stay unset and the manifest has no table "t"; the policy must accept even
    // that.
    ChangeBatch::Fields fields;
    fields.changes = {Change(Hlc(1, 0, "x"), "t", "r", ChangeOp::insert)};
    EXPECT_NO_THROW(AllowAllPolicy::instance().check(ChangeBatch(fields), SyncManifest()));
    EXPECT_NO_THROW(AllowAllPolicy::instance().checkSnapshot(Snapshot(Snapshot::Fields{})));
}

} // namespace
} // namespace kuvra
