/*
 * Enrols devices with a Head played by test responders, over local sockets and once through a
 * relay, and checks both ends: the answer the responder recorded and the state the device keeps.
 * The grant decides what the code and the certificate say, so a test fills it in before it takes
 * codeText(), and calls listen() earlier still when the address needs the port. The ways to enrol
 * differ in where the key comes from: a signer given by the caller, a keyring that makes one on
 * the spot, or keys prepared ahead. Failures are checked by error type and text, since several
 * checks can refuse the same code.
 */
#include "head_link/enrol_with_head.h"

#include "head_link/head_link.h"
#include "head_link/prepared_owner.h"
#include "head_link/shell_link.h"

#include "fake_keys.h"
#include "fixtures/test_company.h"
#include "head/enrolment_responder.h"
#include "head/join_responder.h"
#include "head/test_head.h"
#include "relay/test_certificates.h"
#include "relay/test_relay.h"
#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/join_code.h"
#include "sync/join_with_code.h"
#include "sync/relay_channel.h"
#include "sync/signing.h"
#include "sync/socket_channel.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QUuid>

namespace kuvra {
namespace {

using testing::EnrolmentResponder;
using testing::FixedApprovalKeys;
using testing::FakeKeyring;
using testing::JoinResponder;
using testing::runTask;
using testing::TestCertificates;
using testing::TestCompany;
using testing::TestHead;
using testing::TestRelay;

const TestCompany &company()
{
    // Responders and expectations must use the same company, as issued chains are checked against
    // its anchor.
    static const TestCompany instance;
    return instance;
}

QString local(quint16 port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// Gives a port that refuses connections: the server is bound to it only until this function
// returns, and its destructor closes it.
quint16 closedPort()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// True for prefix followed by a version 4 UUID in its lower-case text form.
bool isDeviceId(const QString &id, const QString &prefix)
{
    if (!id.startsWith(prefix))
        return false;
    const QString rest = id.mid(prefix.size());
    const QUuid uuid(rest);
    // QUuid also parses upper-case text and text in braces, so the id is compared with its
    // canonical form; otherwise "owner-{...}" would pass.
    return !uuid.isNull() && uuid.version() == QUuid::Random && rest == uuid.toString(QUuid::WithoutBraces);
}

// The id turns up in messages about a bad chain, such as "phone-x: a member needs person" below.
std::shared_ptr<P256SoftwareKey> newKey(const QString &id = QStringLiteral("phone-x"))
{
    return std::make_shared<P256SoftwareKey>(TestCompany::keyFor(id, 900));
}

// The failure as "Name: message".
template<typename T>
std::string failureOf(QCoro::Task<T> task)
{
    // Only KuvraError is turned into text; another exception goes on to the test framework and
    // fails the test there.
    try {
        runTask(std::move(task));
    } catch (const KuvraError &error) {
        return error.what();
    }
    // Starts like no error name, so an enrolment that wrongly succeeds fails the caller's
    // comparison.
    return "(enrolled)";
}

TEST(SplitAddress, TakesThePortAfterTheLastColonWithinTheTcpRange)
{
    struct Case {
        QString address;
        std::optional<HostAndPort> split; // none: "Not host:port"
    };
    // The last colon decides, so "fe80::1" splits into "fe80:" and 1, and only brackets keep an
    // IPv6 host whole; they are then dropped from the host. Both ends of the range, 0 and 65535,
    // are accepted. The twenty-digit port is too big even for 64 bits and must be refused, not
    // wrapped round to some valid number.
    for (const Case &c : {
             Case{"10.0.0.5:9000", HostAndPort{"10.0.0.5", 9000}},
             Case{"head.local:7474", HostAndPort{"head.local", 7474}},
             Case{"[fe80::1]:8000", HostAndPort{"fe80::1", 8000}},
             Case{"fe80::1", HostAndPort{"fe80:", 1}}, // a bare IPv6 address is not host:port
             Case{"h:0", HostAndPort{"h", 0}},
             Case{"h:65535", HostAndPort{"h", 65535}},
             Case{"10.0.0.5", std::nullopt},
             Case{"10.0.0.5:", std::nullopt},
             Case{"10.0.0.5:http", std::nullopt},
             Case{"10.0.0.5:80x", std::nullopt},
             Case{"10.0.0.5:65536", std::nullopt},
             Case{"10.0.0.5:70000", std::nullopt},
             Case{"10.0.0.5:-1", std::nullopt},
             Case{"10.0.0.5:99999999999999999999", std::nullopt},
         }) {
        if (c.split) {
            EXPECT_EQ(splitAddress(c.address), *c.split) << c.address.toStdString();
            continue;
        }
        try {
            splitAddress(c.address);
            ADD_FAILURE() << c.address.toStdString() << " was split";
        } catch (const AddressFormatError &error) {
            EXPECT_EQ(error.message(), "Not host:port");
            // The error carries the whole address, so that a code with several can be reported
            // precisely.
            EXPECT_EQ(error.address(), c.address);
        }
    }
}

TEST(EnrolWithHead, AnOwnerEnrolsOverTheSecondAddressWhenTheFirstRefusesAndThenWorksThroughTheLink)
{
    const TestCompany &c = company();
    // Two servers take part: the responder handles the enrolment on its own port, and this one
    // serves the link afterwards on the session port named in the grant.
    TestHead sessionHead(c);
    EnrolmentResponder head(c);
    head.grant.role = DeviceRole::owner;
    // Nothing listens at the first address, so the enrolment succeeds only if a refused connection
    // leads on to the next one.
    head.grant.addrs = {local(closedPort()), local(head.listen())};
    head.grant.sessionPort = sessionHead.port();
    auto keys = std::make_shared<FakeKeyring>();
    const QByteArray approvalKey = TestCompany::keyFor("approval", 901).publicKey();
    auto approvals = std::make_shared<FixedApprovalKeys>(approvalKey);

    // Surrounding white space, as from a paste, is not part of the code.
    const ShellState state = runTask(enrolAsOwner("\n " + head.codeText() + " \t", approvals, keys, "Ana's laptop"));

    ASSERT_EQ(keys->created.size(), 1);
    // The id is made during the enrolment, so the test learns it from the keyring's record.
    const QString device = keys->created.front();
    EXPECT_TRUE(isDeviceId(device, "owner-")) << device.toStdString();
    EXPECT_EQ(approvals->created, QList<QString>{device});
    ASSERT_EQ(head.records().size(), 1u);
    const testing::EnrolmentRecord &seen = *head.records().front();
    EXPECT_EQ(seen.answer.at("device"), device.toStdString());
    EXPECT_EQ(seen.answer.at("label"), "Ana's laptop");
    // Only the public half is sent, and in the URL alphabet, unlike the standard one that
    // PreparedOwner::toJson() uses.
    EXPECT_EQ(seen.answer.at("approve"), bytes::toStdString(bytes::toBase64Url(approvalKey)));

    const DeviceEnrolment &enrolment = state.enrolment();
    EXPECT_EQ(state.deviceId(), device);
    // The chain is kept exactly as the Head issued it.
    EXPECT_EQ(enrolment.chain(), seen.issued);
    EXPECT_EQ(enrolment.certificate().role, DeviceRole::owner);
    EXPECT_EQ(enrolment.anchor(), c.anchor);
    EXPECT_EQ(enrolment.secret(), c.nextSecret);
    const QString kept = QStringLiteral("127.0.0.1:%1").arg(sessionHead.port());
    EXPECT_EQ(enrolment.hosts(), (QStringList{kept, kept}));
    EXPECT_EQ(enrolment.relay(), QUrl("wss://relay.invalid/"));
    ASSERT_TRUE(enrolment.approval());
    EXPECT_EQ(enrolment.approval()->key, approvalKey);
    EXPECT_EQ(enrolment.companyName(), "Test Company");
    EXPECT_EQ(enrolment.branchName(), "Branch One");
    // An owner starts without tokens, unlike the member enrolled over the relay below.
    EXPECT_TRUE(state.tokens().isEmpty());
    EXPECT_EQ(state.moving(), std::nullopt);

    // The stored state opens the same key, and the link reaches the Head at the kept hosts.
    ShellLink shell(std::make_unique<HeadLink>(state.key(), enrolment), {});
    EXPECT_EQ(runTask(shell.call("head.status")).at("m"), "head.status");
    // A command goes through as well as a plain call, so the Head accepts the new certificate for
    // both.
    EXPECT_TRUE(runTask(shell.command("people.add", {{"name", "Ana"}})).is_object());
    // Closing is run to its end while the Head on the other side still exists.
    runTask(shell.close());
}

TEST(EnrolWithHead, KeepsEachHostWithTheSessionPortUnlessItIsTheDefault)
{
    struct Case {
        std::optional<int> sessionPort;
        QStringList hosts; // after the enrolment address itself
    };
    // No session port and 7474 give the same bare hosts, so a stored host without a port means the
    // default. Any other port, here 7575, is added to each host, and an IPv6 host then goes back
    // into brackets to keep its colons apart from the port.
    for (const Case &k : {
             Case{std::nullopt, {"shop.local", "fe80::1", "10.0.0.5"}},
             Case{7474, {"shop.local", "fe80::1", "10.0.0.5"}},
             Case{7575, {"shop.local:7575", "[fe80::1]:7575", "10.0.0.5:7575"}},
         }) {
        EnrolmentResponder head(company());
        const quint16 port = head.listen();
        // The ports 7100 to 7300 belong to the enrolment and must not show up in the kept hosts.
        head.grant.addrs = {local(port), "shop.local:7100", "[fe80::1]:7200", "10.0.0.5:7300"};
        head.grant.sessionPort = k.sessionPort;
        const DeviceEnrolment enrolment =
            runTask(enrolWithHead(head.codeText(), newKey(), DeviceRole::staff, std::nullopt, "Till 2"));
        // The responder's own address follows the same rule and comes first, as the order of the
        // grant is kept.
        const QString first = k.sessionPort && *k.sessionPort != 7474
                                  ? QStringLiteral("127.0.0.1:%1").arg(*k.sessionPort)
                                  : QStringLiteral("127.0.0.1");
        EXPECT_EQ(enrolment.hosts(), QStringList{first} + k.hosts) << k.sessionPort.value_or(0);
        EXPECT_EQ(enrolment.branchId(), "b1");
    }
}

TEST(EnrolWithHead, RefusesBadAddressesBeforeConnectingAndReportsTheLastConnectionFailure)
{
    EnrolmentResponder head(company());
    const QString good = local(head.listen());
    const QString refused = local(closedPort());
    struct Case {
        const char *name;
        QStringList addrs;
        std::string failure; // a prefix of "Name: message"
    };
    // The first three cases put a working address after the bad one and still fail, so the whole
    // list is checked before a connection is tried. With nothing listening the message is the
    // system's own, so only the error name is compared.
    for (const Case &k : {
             Case{"no port", {"10.0.0.5", good}, "FormatError: Not host:port"},
             Case{"port past 65535", {"127.0.0.1:70000", good}, "FormatError: Not host:port"},
             Case{"port not a number", {"127.0.0.1:x", good}, "FormatError: Not host:port"},
             Case{"no address", {}, "SocketError: The code names no address"},
             Case{"nothing listening", {refused, refused}, "SocketError: "},
         }) {
        head.grant.addrs = k.addrs;
        const std::string failure = failureOf(enrolWithHead(head.codeText(), newKey(), DeviceRole::staff));
        // rfind with position 0 can match only at the start, so this asks whether the failure
        // begins with the expected text.
        EXPECT_EQ(failure.rfind(k.failure, 0), 0u) << k.name << ": " << failure;
    }
    // Text that is no code fails while it is read, before there is an address to try.
    EXPECT_EQ(failureOf(enrolWithHead("not a code", newKey(), DeviceRole::staff)).rfind("FormatError: ", 0), 0u);
    // Had any of those reached the Head, its connection would be recorded before this one.
    head.grant.addrs = {good};
    runTask(enrolWithHead(head.codeText(), newKey(), DeviceRole::staff));
    EXPECT_EQ(head.records().size(), 1u);
}

TEST(EnrolWithHead, RefusesACertificateOfAnotherShapeThanTheRoleAskedFor)
{
    const TestCompany &c = company();
    using Reissue = std::function<CertificateChain(DeviceCertificate)>;
    // Staff of no branch, from the company Head.
    const Reissue staffWithoutBranch = [&](DeviceCertificate leaf) {
        // The issuer and the signing key are changed together, so the signature still fits and the
        // missing branch is the only thing wrong.
        leaf.issuer = c.head.id();
        leaf.branch.reset();
        return CertificateChain{TestCompany::signedWith(leaf, c.head.key)} + c.head.chain;
    };
    // Root-issued certificates of the given role and branch.
    const auto fromRoot = [&](DeviceRole role, std::optional<QString> branch, std::optional<QString> person) {
        // The returned function outlives this call, so it holds copies of role, branch and person.
        // The company is static and can be held by reference.
        return Reissue([&c, role, branch, person](DeviceCertificate leaf) {
            leaf.role = role;
            leaf.issuer = "root";
            leaf.branch = branch;
            leaf.person = person;
            // The root signs the device directly, so the chain is this one certificate.
            return CertificateChain{TestCompany::signedWith(leaf, c.rootKey)};
        });
    };
    // Keeps the issuer as it came and takes out only the person.
    const Reissue memberWithoutPerson = [&](DeviceCertificate leaf) {
        leaf.person.reset();
        return CertificateChain{TestCompany::signedWith(leaf, c.branchHead.key)} + c.branchHead.chain;
    };
    struct Case {
        const char *name;
        DeviceRole codeRole;
        DeviceRole asked;
        Reissue reissue;
        std::string message;
    };
    // The message names the role in the code, not the one asked for: a staff code used for a
    // member gives "The code enrols a staff". The article is fixed, hence "a owner". In the first
    // two cases the roles differ; in the others they agree and the certificate's branch or person
    // does not fit the role.
    for (const Case &k : {
             Case{"staff code, member asked", DeviceRole::staff, DeviceRole::member, {},
                  "The code enrols a staff"},
             Case{"member code, owner asked", DeviceRole::member, DeviceRole::owner, {},
                  "The code enrols a member"},
             Case{"staff without a branch", DeviceRole::staff, DeviceRole::staff, staffWithoutBranch,
                  "The code enrols a staff"},
             Case{"head without a branch", DeviceRole::head, DeviceRole::head,
                  fromRoot(DeviceRole::head, std::nullopt, std::nullopt), "The code enrols a head"},
             Case{"owner with a branch", DeviceRole::owner, DeviceRole::owner,
                  fromRoot(DeviceRole::owner, "b1", "p-new"), "The code enrols a owner"},
             // The chain check of the enrolment itself refuses this one first.
             Case{"member without a person", DeviceRole::member, DeviceRole::member, memberWithoutPerson,
                  "phone-x: a member needs person"},
         }) {
        EnrolmentResponder head(c);
        head.grant.role = k.codeRole;
        head.grant.addrs = {local(head.listen())};
        // Empty for the first two cases, where the mismatch of roles is enough.
        head.faults.reissue = k.reissue;
        try {
            runTask(enrolWithHead(head.codeText(), newKey(), k.asked));
            ADD_FAILURE() << k.name << " was enrolled";
        } catch (const EnrolmentRejected &rejected) {
            EXPECT_EQ(rejected.message(), k.message) << k.name;
        }
    }
}

TEST(EnrolPhone, EnrolsOwnersAndMembersAndRefusesEveryOtherCode)
{
    struct Case {
        DeviceRole role;
        std::optional<QString> prefix; // none: refused
        QString label;                 // as the Head saw it
    };
    // Only an owner's label reaches the Head; a member's answer still has the member, but empty,
    // although the same text was passed in.
    for (const Case &k : {
             Case{DeviceRole::owner, QStringLiteral("owner-"), "Ana's phone"},
             Case{DeviceRole::member, QStringLiteral("phone-"), ""},
             Case{DeviceRole::staff, std::nullopt, {}},
             Case{DeviceRole::admin, std::nullopt, {}},
             Case{DeviceRole::head, std::nullopt, {}},
         }) {
        const std::string role = roleName(k.role).toStdString();
        EnrolmentResponder head(company());
        head.grant.role = k.role;
        head.grant.addrs = {local(head.listen())};
        auto keys = std::make_shared<FakeKeyring>();
        auto approvals = std::make_shared<FixedApprovalKeys>(std::nullopt);
        auto enrolling = enrolPhone(head.codeText(), approvals, keys, "Ana's phone");
        if (!k.prefix) {
            // The task is moved, here and below, because a QCoro::Task cannot be copied.
            EXPECT_EQ(failureOf(std::move(enrolling)), "FormatError: A code for a " + role);
            // The role is checked before a key is made or the Head is contacted, so a refused code
            // leaves no unused key behind.
            EXPECT_TRUE(keys->created.isEmpty()) << role;
            EXPECT_TRUE(head.records().empty()) << role;
            continue;
        }
        const ShellState state = runTask(std::move(enrolling));
        EXPECT_TRUE(isDeviceId(state.deviceId(), *k.prefix)) << state.deviceId().toStdString();
        EXPECT_EQ(keys->created, QList<QString>{state.deviceId()}) << role;
        EXPECT_EQ(state.enrolment().certificate().role, k.role) << role;
        const testing::EnrolmentRecord &seen = *head.records().front();
        EXPECT_EQ(seen.answer.at("label"), k.label.toStdString()) << role;
        // The approval store could make no key, so none was offered.
        EXPECT_FALSE(seen.answer.contains("approve")) << role;
        // The store notes a request even when it makes no key, so the count shows that it is asked
        // for an owner and not for a member.
        EXPECT_EQ(approvals->created.size(), k.role == DeviceRole::owner ? 1 : 0) << role;
    }
}

TEST(EnrolAsMemberOver, EnrolsOnTheChannelAShortCodeJoinCarriesOnAndKeepsItsTokens)
{
    const TestCompany &c = company();
    TestRelay relay;
    EnrolmentResponder enrolment(c);
    enrolment.grant.role = DeviceRole::member;
    enrolment.grant.relay = relay.url().toString();
    // Never connected to here, as the enrolment runs over the relay; it only supplies the host
    // that the device keeps for later.
    enrolment.grant.addrs = {"shop.local:7100"};
    const QString typed = QStringLiteral("7K3MP9QX");
    JoinResponder head(typed, enrolment);
    // The Head has to be waiting at the relay before the device joins below.
    head.hostAt(relay);

    RelayOptions options;
    options.tls = TestCertificates::get().clientConfiguration();
    const JoinCode code = JoinCode::parse(typed);
    // The short code is used twice: its join point finds the Head at the relay, and the code
    // itself then completes the join over that channel.
    std::unique_ptr<FrameChannel> channel = runTask(joinAtRelay(relay.url(), code.joinPoint(), options));
    JoinedByCode joined = runTask(joinWithCode(std::move(channel), code));
    auto keys = std::make_shared<FakeKeyring>();
    // The join hands back the channel along with the full enrolment code, and the channel moves on
    // into the enrolment, so no second connection is made.
    const ShellState state =
        runTask(enrolAsMemberOver(std::move(joined.channel), joined.code, keys, "Budi's phone"));

    // The record is complete only when the responder has finished, so nothing in it may be read
    // earlier.
    ASSERT_TRUE(head.waitForEnd());
    const testing::EnrolmentRecord &seen = head.record().enrolment;
    // The message is evaluated only if the check fails, which is when there is a refusal, so the
    // optional is not read while empty.
    EXPECT_FALSE(seen.refusal) << *seen.refusal;
    EXPECT_TRUE(isDeviceId(state.deviceId(), "phone-")) << state.deviceId().toStdString();
    EXPECT_EQ(seen.answer.at("label"), "Budi's phone");
    EXPECT_EQ(state.enrolment().chain(), seen.issued);
    EXPECT_EQ(state.enrolment().certificate().person, "p-new");
    // The enrolment port 7100 is dropped and no other session port was granted, so the bare host
    // remains.
    EXPECT_EQ(state.enrolment().hosts(), QStringList{"shop.local"});
    EXPECT_EQ(state.enrolment().relay(), relay.url());
    EXPECT_EQ(state.tokens(), c.tokens);
}

TEST(PreparedOwner, EnrolsTheKeysMadeAhead)
{
    EnrolmentResponder head(company());
    head.grant.role = DeviceRole::owner;
    head.grant.addrs = {local(head.listen())};
    auto keys = std::make_shared<FakeKeyring>();
    const QByteArray approvalKey = TestCompany::keyFor("approval", 902).publicKey();
    auto approvals = std::make_shared<FixedApprovalKeys>(approvalKey);
    // Needs no code and no contact with the Head; the result holds all that the enrolment below
    // uses.
    const PreparedOwner prepared = runTask(PreparedOwner::make(approvals, keys));

    // The approval store is not passed in, so the approval key in the answer can only come from
    // the prepared owner.
    const ShellState state = runTask(prepared.enrol(head.codeText(), keys, "Ana's Mac"));

    // The prepared key is opened through its reference, under the id and public key it was made
    // with.
    ASSERT_EQ(keys->opened.size(), 1);
    EXPECT_EQ(keys->opened.front().deviceId, prepared.device);
    EXPECT_EQ(keys->opened.front().publicKey, prepared.key);
    EXPECT_EQ(state.deviceId(), prepared.device);
    EXPECT_EQ(state.keyRef(), prepared.keyRef);
    // The Head certified the key made ahead, not one made during the enrolment.
    EXPECT_EQ(state.enrolment().certificate().key, prepared.key);
    const testing::EnrolmentRecord &seen = *head.records().front();
    EXPECT_EQ(seen.answer.at("label"), "Ana's Mac");
    EXPECT_EQ(seen.answer.at("approve"), bytes::toStdString(bytes::toBase64Url(approvalKey)));
    ASSERT_TRUE(state.enrolment().approval());
    EXPECT_TRUE(state.tokens().isEmpty());
}

} // namespace
} // namespace kuvra
