/*
 * Runs the device's half of a four-message handshake and returns what the Head issued. enrolDevice
 * owns the channel and the reader, lets exchange do the talking, then stops the reader, closes the
 * channel and sorts out any failure. Within exchange a running digest grows with each message: d1
 * covers the offer, d2 adds the Head's proof and d3 the device's answer. Each digest is the
 * associated data of the next box, so a box opens only if both sides saw the same messages in the
 * same order.
 */
#include "enrolment.h"

#include "bytes.h"
#include "canonical_json.h"
#include "crypto_util.h"
#include "errors.h"
#include "frame_reader.h"
#include "json_read.h"
#include "signing.h"

#include <QDebug>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// The first two labels separate the keys derived from one secret, the last two start the signed
// bytes. Both sides need identical bytes, so a change here breaks enrolment with a Head that keeps
// the old text.
const QByteArray headKeyLabel = "kuvra-sync-v1 enrol head";
const QByteArray deviceKeyLabel = "kuvra-sync-v1 enrol device";
const QByteArray headSignatureLabel = "kuvra-sync-v1 enrol head";
const QByteArray deviceSignatureLabel = "kuvra-sync-v1 enrol device";

QByteArray fromBase64Url(const std::string &text)
{
    return bytes::fromBase64Url(text);
}

// Turns a timeout and a closed channel into exceptions, so callers only ever handle a frame. The
// reader is held by reference and must outlive the task.
QCoro::Task<QByteArray> nextMessage(FrameReader &reader, std::chrono::milliseconds limit)
{
    auto waiting = reader.next(limit);
    FrameReader::Read read = co_await waiting;
    if (read.outcome == FrameReader::Outcome::TimedOut)
        throw EnrolmentRejected("Enrolment timeout");
    if (read.outcome == FrameReader::Outcome::Ended)
        throw EnrolmentRejected("Channel closed");
    co_return std::move(read.frame);
}

// The "box" of a message as bytes: the message must be a JSON object with a text "box".
QByteArray boxOf(const QByteArray &message)
{
    const Json json = json::parse(message);
    json::requireObject(json, "message");
    return fromBase64Url(json::requireString(json, "box"));
}

// Only parses, keeping the order of the certificates; nothing in the chain may be relied on until
// verified() has passed it.
CertificateChain readChain(const Json &plain)
{
    CertificateChain chain;
    for (const Json &certificate : json::requireArrayField(plain, "chain"))
        chain.append(DeviceCertificate::fromJson(certificate));
    return chain;
}

// Rethrows with the bare message() as EnrolmentRejected. Left alone, the refusal would reach
// enrolDevice's general handler and read "Enrolment failed: CertificateRejected: ..." instead.
DeviceCertificate verified(const CertificateChain &chain, const TrustAnchor &anchor)
{
    try {
        return verifyChain(chain, anchor);
    } catch (const CertificateRejected &refused) {
        throw EnrolmentRejected(refused.message());
    }
}

// The relay tokens are bearer tickets sent to this address, so only a TLS WebSocket will do.
std::optional<QUrl> readRelay(const Json &plain)
{
    const auto found = plain.find("relay");
    if (found == plain.end() || !found->is_string())
        return std::nullopt;
    const QUrl relay(QString::fromStdString(found->get<std::string>()), QUrl::StrictMode);
    if (!relay.isValid() || relay.scheme() != u"wss" || relay.host().isEmpty()) {
        qDebug() << "Enrolment: ignoring a relay address that is not a wss URL";
        return std::nullopt;
    }
    return relay;
}

// Names are optional, so a wrong kind never fails the enrolment: without a text company there are
// no names at all, while a branch that is not text is dropped and the company kept.
std::optional<EnrolmentNames> readNames(const Json &plain)
{
    const auto found = plain.find("names");
    if (found == plain.end() || !found->is_object())
        return std::nullopt;
    const auto company = found->find("company");
    if (company == found->end() || !company->is_string())
        return std::nullopt;
    EnrolmentNames names{QString::fromStdString(company->get<std::string>()), std::nullopt};
    const auto branch = found->find("branch");
    if (branch != found->end() && branch->is_string())
        names.branch = QString::fromStdString(branch->get<std::string>());
    return names;
}

// An absent approval gives nothing, even when the device sent an approval key. One that is present
// must verify and fit this device, or the whole enrolment fails.
std::optional<ApprovalCertificate> readApproval(const Json &plain, const TrustAnchor &anchor,
                                                const DeviceSigner &signer,
                                                const std::optional<QByteArray> &approvalKey)
{
    const auto found = plain.find("approval");
    if (found == plain.end() || !found->is_object())
        return std::nullopt;
    const ApprovalCertificate approval = ApprovalCertificate::fromJson(*found);
    try {
        // The directory is a temporary used only for the check its add makes; the result is thrown
        // away with it.
        ApprovalDirectory(anchor).add(approval);
    } catch (const ApprovalRejected &refused) {
        throw EnrolmentRejected("Bad approval certificate: " + refused.message());
    }
    // The test for a missing approvalKey comes before the dereference, and it also refuses a
    // certificate for a key this device did not send.
    if (approval.device != signer.deviceId() || !approvalKey
        || !equalInConstantTime(approval.key, *approvalKey))
        throw EnrolmentRejected("The approval certificate is not for this device");
    return approval;
}

// The reference parameters are read after suspensions, so the caller must keep them alive until
// the task ends.
QCoro::Task<Enrolment> exchange(FrameChannel &channel, FrameReader &reader,
                                const std::optional<QByteArray> &approvalKey, DeviceSigner &signer,
                                const QString &label, const EnrolmentQr &code,
                                const EnrolmentOptions &options)
{
    const TrustAnchor anchor = code.anchor();

    // 1. The offer names the code by a digest of its token, never the token itself.
    const QByteArray offerId = bytes::toHex(hashOf({code.token()})).left(16);
    // The id is 16 hex digits, the first 8 bytes of the digest. The random n makes every offer,
    // and so d1 and both keys, differ between runs with the same code.
    const QByteArray offer = canonicalJsonBytes({
        {"id", bytes::toStdString(offerId)},
        {"n", bytes::toBase64UrlText(options.random->bytes(32))},
        {"t", "enrol"},
        {"v", 1},
    });
    channel.send(offer);
    const QByteArray d1 = hashOf({offer});
    const QByteArray prk = hkdfExtract(d1, code.token());
    const QByteArray headKey = hkdfExpand(prk, headKeyLabel, 32);
    const QByteArray deviceKey = hkdfExpand(prk, deviceKeyLabel, 32);

    // 2. The Head proves it holds the key the code names.
    auto waitingProof = nextMessage(reader, enrolmentMessageLimit);
    const QByteArray b2 = boxOf(co_await waitingProof);
    // headKey seals two boxes, this one with counter 0 and the issue with counter 1, because a
    // nonce must not repeat under one key. deviceKey is separate and starts at 0 again.
    const Json proof = json::parse(open(headKey, b2, counterNonce(0), d1));
    json::requireObject(proof, "head proof");
    const DeviceCertificate head = verified(readChain(proof), anchor);
    // A valid chain shows only that the certificate belongs to the company; this ties it to the
    // one Head whose key digest the code carries.
    if (QString::fromLatin1(bytes::toHex(hashOf({head.key}))) != code.head())
        throw EnrolmentRejected("Not the head the code names");
    const auto proofSignature = proof.find("sig");
    // The signature covers d1, so a proof made for another offer does not pass.
    if (proofSignature == proof.end() || !proofSignature->is_string()
        || !verifyP256(head.key, headSignatureLabel + d1, fromBase64Url(proofSignature->get<std::string>())))
        throw EnrolmentRejected("Bad head signature");
    const QByteArray d2 = hashOf({d1, b2});

    // 3. The device's answer, signed over everything so far.
    auto signing = signer.sign(deviceSignatureLabel + d2);
    const QByteArray signature = co_await signing;
    Json answer = {
        {"device", signer.deviceId().toStdString()},
        {"key", bytes::toBase64UrlText(signer.publicKey())},
        {"label", label.toStdString()},
        {"sig", bytes::toBase64UrlText(signature)},
    };
    if (approvalKey)
        answer["approve"] = bytes::toBase64UrlText(*approvalKey);
    const QByteArray b3 = seal(deviceKey, counterNonce(0), canonicalJsonBytes(answer), d2);
    channel.send(canonicalJsonBytes({{"box", bytes::toBase64UrlText(b3)}}));
    const QByteArray d3 = hashOf({d2, b3});

    // 4. The issue.
    const auto issueLimit = code.role() == DeviceRole::head ? headEnrolmentIssueLimit : enrolmentMessageLimit;
    // A head-role certificate gets 930 seconds: the 15 minutes (900 seconds) the owner may take,
    // plus 30 to spare. Other roles get 30.
    auto waitingIssue = nextMessage(reader, issueLimit);
    const QByteArray b4 = boxOf(co_await waitingIssue);
    const Json issue = json::parse(open(headKey, b4, counterNonce(1), d3));
    json::requireObject(issue, "issue");
    const CertificateChain chain = readChain(issue);
    const DeviceCertificate leaf = verified(chain, anchor);
    // The chain may be valid yet issued to another device, whose key this signer could not sign
    // for.
    if (leaf.device != signer.deviceId() || !equalInConstantTime(leaf.key, signer.publicKey()))
        throw EnrolmentRejected("The certificate is not for this device");
    std::optional<ApprovalCertificate> approval = readApproval(issue, anchor, signer, approvalKey);

    const QByteArray secret = fromBase64Url(json::requireString(issue, "secret"));
    // An issue without "secretGen" counts as generation 0.
    const std::int64_t generation = json::optionalInt(issue, "secretGen").value_or(0);
    Enrolment enrolment{
        chain,
        anchor,
        CompanySecret(secret, generation),
        readRelay(issue),
        std::move(approval),
        readNames(issue),
        TokenWallet::decode(issue.contains("tokens") ? issue["tokens"] : Json()),
    };
    co_return enrolment;
}

} // namespace

QCoro::Task<Enrolment> enrolDevice(std::unique_ptr<FrameChannel> channel,
                                   std::optional<QByteArray> approvalKey,
                                   std::shared_ptr<DeviceSigner> signer, QString label,
                                   EnrolmentQr code, EnrolmentOptions options)
{
    FrameReader reader(channel->incoming(), *options.clock);
    std::optional<Enrolment> result;
    std::exception_ptr failure;
    try {
        auto running = exchange(*channel, reader, approvalKey, *signer, label, code, options);
        result.emplace(co_await running);
    } catch (...) {
        // A coroutine cannot co_await inside a catch handler, so the exception is kept until the
        // channel has been closed.
        failure = std::current_exception();
    }
    reader.stop();
    auto closing = channel->close();
    co_await closing;
    if (failure) {
        try {
            // Thrown again only to sort it by type. EnrolmentRejected must be caught first, since
            // it is a std::exception too and would otherwise gain a second prefix.
            std::rethrow_exception(failure);
        } catch (const EnrolmentRejected &) {
            throw;
        } catch (const std::exception &error) {
            throw EnrolmentRejected(std::string("Enrolment failed: ") + error.what());
        }
    }
    co_return std::move(*result);
}

} // namespace kuvra
