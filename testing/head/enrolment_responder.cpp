/*
 * Plays the issuing side of a device enrolment on a loopback socket, so tests can run a device
 * against it. Each accepted socket gets its own channel, reader and record, and a detached
 * coroutine takes it through offer, proof, answer and issue. The hashes d1, d2 and d3 chain the
 * messages together, so each step depends on the exact bytes of those before it. grant decides
 * what is issued and faults which step misbehaves. The grant must be the same when the code is
 * made and when the device connects, or the offer's id will not match.
 */
#include "head/enrolment_responder.h"
#include "head/responder_frames.h"

#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/json_read.h"
#include "sync/crypto_util.h"
#include "sync/detach.h"
#include "sync/socket_channel.h"

#include <QTcpSocket>

#include <stdexcept>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

// Thrown when a message breaks the protocol. respond catches it and keeps its text in the record,
// where a test can read the reason.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string b64(const QByteArray &data)
{
    return bytes::toStdString(bytes::toBase64Url(data));
}

// Throws for a JSON value that is not a string, so a wrong type ends the exchange as a refusal.
QByteArray unb64(const Json &value)
{
    if (!value.is_string())
        throw Refusal("not a text");
    return bytes::fromBase64Url(value.get<std::string>());
}

QByteArray sha256(const QByteArray &data)
{
    return hashOf({data});
}

Json chainJson(const CertificateChain &chain)
{
    Json list = Json::array();
    for (const DeviceCertificate &certificate : chain)
        list.push_back(certificate.toJson());
    return list;
}

} // namespace

// The reader takes its frames from the channel. Members are destroyed in reverse order, so the
// reader goes first and the channel must stay declared above it.
struct EnrolmentResponder::Connection {
    std::unique_ptr<FrameChannel> channel;
    std::unique_ptr<FrameReader> reader;
};

EnrolmentResponder::EnrolmentResponder(const TestCompany &company, Clock &clock, RandomSource &random)
    : company_(company), clock_(&clock), random_(&random)
{
}

// Each running coroutine shares ownership of its connection, so dropping the list alone need not
// end a reader. That is why each is stopped explicitly.
EnrolmentResponder::~EnrolmentResponder()
{
    for (const auto &connection : connections_)
        connection->reader->stop();
}

// Builds the enrolment code from the company and the current grant. The head appears as the hash
// of its public key in hex, 64 characters, while the root key is given whole. "sp" is present only
// when the grant has a session port.
Json EnrolmentResponder::codeJson() const
{
    Json addrs = Json::array();
    for (const QString &address : grant.addrs)
        addrs.push_back(address.toStdString());
    Json code = {
        {"t", "enrol"},
        {"v", 1},
        {"company", company_.company.toStdString()},
        {"root", b64(company_.rootKey.publicKey())},
        {"head", bytes::toStdString(bytes::toHex(sha256(company_.head.key.publicKey())))},
        {"addrs", addrs},
        {"token", b64(grant.token)},
        {"role", roleName(grant.role).toStdString()},
    };
    if (grant.sessionPort)
        code["sp"] = *grant.sessionPort;
    return code;
}

QString EnrolmentResponder::codeText() const
{
    return QString::fromStdString(codeJson().dump());
}

// Listens on loopback only and returns the port in use; port 0 lets the system pick one. When
// already listening, it returns the existing port and ignores the argument, so a second handler is
// never connected.
quint16 EnrolmentResponder::listen(quint16 port)
{
    if (server_.isListening())
        return server_.serverPort();
    if (!server_.listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("The enrolment responder cannot listen");
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        // nextPendingConnection returns null once the queue is empty, so the loop takes every
        // socket that is waiting.
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            auto connection = std::make_shared<Connection>();
            connection->channel = std::make_unique<SocketFrameChannel>(socket);
            connection->reader = std::make_unique<FrameReader>(connection->channel->incoming(), *clock_);
            auto record = std::make_shared<EnrolmentRecord>();
            connections_.push_back(connection);
            records_.push_back(record);
            // The lambda captures nothing on purpose. Captures live in the lambda object, which is
            // gone once this handler returns, while parameters are copied into the coroutine's
            // frame. The two shared pointers therefore keep the connection and the record alive
            // across each co_await.
            auto run = [](EnrolmentResponder *self, std::shared_ptr<Connection> held,
                          std::shared_ptr<EnrolmentRecord> seen) -> QCoro::Task<void> {
                auto responding = self->respond(*held->channel, *held->reader, *seen);
                co_await responding;
                auto closing = held->channel->close();
                co_await closing;
            };
            detach(run(this, connection, record), "The enrolment responder");
        }
    });
    return server_.serverPort();
}

bool EnrolmentResponder::waitFor(const std::function<bool()> &condition)
{
    return spinUntil(condition);
}

// Runs one enrolment from offer to issue and fills the record as it goes, so a test can see how
// far it got. A missing JSON field throws from at() and ends in the same catch as a Refusal.
QCoro::Task<void> EnrolmentResponder::respond(FrameChannel &channel, FrameReader &reader,
                                              EnrolmentRecord &record)
{
    // Copied at the start, so a test that changes grant or faults during the exchange affects only
    // later connections.
    const EnrolmentGrant granted = grant;
    const EnrolmentFaults faulty = faults;
    try {
        // The offer.
        auto waitingOffer = nextFrame(reader);
        record.offer = co_await waitingOffer;
        const Json offer = json::parse(record.offer);
        // The id is the first 16 hex digits of the token's hash, which is 8 bytes. It tells which
        // token is meant without sending the token itself.
        const QByteArray expectedId = bytes::toHex(sha256(granted.token)).left(16);
        // Exactly four members are allowed: t, v, and the id and n read below. A fifth one is
        // refused.
        if (offer.at("t") != "enrol" || offer.at("v") != 1 || offer.size() != 4)
            throw Refusal("not an offer");
        if (offer.at("id") != expectedId.toStdString())
            throw Refusal("unknown offer id");
        if (unb64(offer.at("n")).size() != 32)
            throw Refusal("offer nonce is not 32 bytes");
        if (faulty.silentAtOffer) {
            auto holding = hold(reader);
            co_await holding;
            co_return;
        }
        // Hashes the offer exactly as received, not a re-encoded copy, because both sides must
        // hash the same bytes.
        record.d1 = sha256(record.offer);
        // Both keys depend on the token and on the offer's hash, so a device without the token
        // cannot derive them, and a new nonce gives new keys.
        const QByteArray prk = hkdfExtract(record.d1, granted.token);
        // Each direction has its own key, which lets both sides start counting nonces at 0 without
        // using a key and nonce pair twice.
        const QByteArray headKey = hkdfExpand(prk, "kuvra-sync-v1 enrol head", 32);
        const QByteArray deviceKey = hkdfExpand(prk, "kuvra-sync-v1 enrol device", 32);

        // The proof.
        const TestDevice &prover = faulty.wrongHeadKey ? company_.branchHead : company_.head;
        QByteArray signature = signP256Deterministic(prover.key.privateScalar(),
                                                     "kuvra-sync-v1 enrol head" + record.d1);
        // Flips a single bit, so the signature keeps its length and fails only when verified.
        if (faulty.badSignature)
            signature[5] = char(signature[5] ^ 0x01);
        const Json proof = {{"chain", chainJson(prover.chain)}, {"sig", b64(signature)}};
        const QByteArray b2 = seal(headKey, counterNonce(0), canonicalJsonBytes(proof), record.d1);
        channel.send(canonicalJsonBytes({{"box", b64(b2)}}));
        // Covers the sealed bytes before base64, and d3 below does the same for the device's box.
        record.d2 = sha256(record.d1 + b2);

        // The device's answer.
        auto waitingAnswer = nextFrame(reader);
        const Json answerMessage = json::parse(co_await waitingAnswer);
        const QByteArray b3 = unb64(answerMessage.at("box"));
        record.answer = json::parse(open(deviceKey, b3, counterNonce(0), record.d2));
        const QByteArray deviceKeyBytes = unb64(record.answer.at("key"));
        // The signature is checked against the key sent in the same answer, which proves the
        // device holds the private half. The result is stored before the refusal, so a test can
        // read it either way.
        record.deviceSignatureValid = verifyP256(deviceKeyBytes, "kuvra-sync-v1 enrol device" + record.d2,
                                                 unb64(record.answer.at("sig")));
        if (!record.deviceSignatureValid)
            throw Refusal("the device signature does not hold");
        record.d3 = sha256(record.d2 + b3);
        if (faulty.silentAtIssue) {
            auto holding = hold(reader);
            co_await holding;
            co_return;
        }

        // The issue, for the code's role.
        const QString device = QString::fromStdString(record.answer.at("device").get<std::string>());
        DeviceCertificate leaf;
        leaf.company = company_.company;
        leaf.device = device;
        leaf.role = granted.role;
        leaf.key = deviceKeyBytes;
        leaf.issued = TestCompany::issuedAt;
        CertificateChain chain;
        // The role decides who signs and how long the chain is. Owner and head certificates come
        // straight from the root and stand alone. An admin's is signed by the owner, and a staff
        // or member one by the branch head, each followed by the signer's own chain. The new
        // certificate is always first.
        switch (granted.role) {
        case DeviceRole::owner:
        case DeviceRole::head:
            leaf.issuer = "root";
            if (granted.role == DeviceRole::owner)
                leaf.person = granted.person;
            chain = {TestCompany::signedWith(leaf, company_.rootKey)};
            break;
        case DeviceRole::admin:
            leaf.issuer = company_.owner.id();
            leaf.person = granted.person;
            chain = CertificateChain{TestCompany::signedWith(leaf, company_.owner.key)} + company_.owner.chain;
            break;
        case DeviceRole::staff:
        case DeviceRole::member:
            leaf.issuer = company_.branchHead.id();
            leaf.branch = "b1";
            if (granted.role == DeviceRole::member)
                leaf.person = granted.person;
            chain = CertificateChain{TestCompany::signedWith(leaf, company_.branchHead.key)}
                    + company_.branchHead.chain;
            break;
        }
        // The hook receives the unsigned leaf and must return a complete chain. The anotherDevice
        // case comes after it, so it wins when both are set.
        if (faulty.reissue)
            chain = faulty.reissue(leaf);
        if (faulty.anotherDevice)
            chain = company_.staff.chain;
        record.issued = chain;
        Json issue = {
            {"chain", chainJson(chain)},
            {"secret", b64(company_.nextSecret.secret())},
            {"secretGen", company_.nextSecret.generation()},
            {"relay", granted.relay.toStdString()},
            {"names", {{"company", "Test Company"}, {"branch", "Branch One"}}},
            {"tokens", TokenWallet::encode(company_.tokens)},
        };
        const auto approve = record.answer.find("approve");
        // An approval is added when the device sent an "approve" key, or when the fault forces
        // one. In the forced case it carries the owner's approver key, which the device did not
        // send.
        if (approve != record.answer.end() || faulty.approvalWithoutKey) {
            ApprovalCertificate approval;
            approval.company = company_.company;
            approval.person = granted.person;
            approval.device = device;
            approval.name = "New Approver";
            approval.roles = {"approver"};
            approval.key = approve != record.answer.end() ? unb64(*approve)
                                                           : company_.ownerApprover.key.publicKey();
            approval.issuer = "root";
            approval.issued = TestCompany::issuedAt;
            issue["approval"] = TestCompany::signedWith(approval, company_.rootKey).toJson();
        }
        // Nonce 0 was spent on the proof under this same key, so the issue must use 1.
        const QByteArray b4 = seal(headKey, counterNonce(1), canonicalJsonBytes(issue), record.d3);
        channel.send(canonicalJsonBytes({{"box", b64(b4)}}));
        // The device closes the channel once it has read the issue.
        auto holding = hold(reader);
        // Returning sooner would let the caller close the channel, perhaps before the device has
        // read the issue.
        co_await holding;
    } catch (const std::exception &error) {
        // No error message goes to the device. It sees only the channel closing, and the reason
        // stays in the record.
        record.refusal = error.what();
    }
    record.ended = true;
}

} // namespace kuvra::testing
