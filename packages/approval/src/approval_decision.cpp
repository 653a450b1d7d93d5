/*
 * Builds the exact bytes an approver signs and the digest that ties a decision to its request. A
 * decision becomes JSON, then canonical bytes behind a label, and the signer's answer is packed
 * with the decision and key id. The request's digest goes through the same canonical form, with an
 * object-valued command first reduced to its own hash.
 */
#include "approval_decision.h"

#include "approval_request.h"

#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/crypto_util.h"
#include "sync/signing.h"

namespace kuvra {
namespace {

// Part of every signed message: change one character and earlier signatures no longer match.
const QByteArray decisionLabel = QByteArrayLiteral("kuvra-approval-v1 decision");

// Hashing the canonical form makes the digest independent of how the value was laid out when it
// was read.
std::string sha256Hex(const nlohmann::json &value)
{
    return bytes::toStdString(bytes::toHex(hashOf({canonicalJsonBytes(value)})));
}

// A copy of the decision lives in the frame, so the caller's may go while the signer works.
QCoro::Task<SignedDecision> signCopy(ApprovalDecision decision, DeviceSigner &signer, QString keyId)
{
    const QByteArray message = decision.signingBytes();
    auto signing = signer.sign(message); // a named local: GCC 12 may destroy a co_await temporary twice
    QByteArray signature = co_await signing;
    co_return SignedDecision{std::move(decision), std::move(keyId), std::move(signature)};
}

} // namespace

nlohmann::json ApprovalDecision::toJson() const
{
    nlohmann::json json = {
        {"action", std::string(wire(action))},
        {"actor", actor.toStdString()},
        {"at", floorMilliseconds(at)},
        {"request", request.toStdString()},
        {"step", step.toStdString()},
        {"subject", subject.toStdString()},
    };
    // An absent field is left out instead of written as null, since either form would give
    // different bytes to sign.
    if (comments)
        json["comments"] = comments->toStdString();
    if (delegateTo)
        json["delegate_to"] = delegateTo->toStdString();
    return json;
}

QByteArray ApprovalDecision::signingBytes() const { return decisionLabel + canonicalJsonBytes(toJson()); }

QCoro::Task<SignedDecision> ApprovalDecision::sign(DeviceSigner &signer, QString keyId) const
{
    // Not a coroutine itself, so *this is copied during the call. The signer is only referenced
    // and must outlive the task.
    return signCopy(*this, signer, std::move(keyId));
}

nlohmann::json SignedDecision::toJson() const
{
    return {
        {"decision", decision.toJson()},
        {"key", keyId.toStdString()},
        {"sig", bytes::toBase64UrlText(signature)},
    };
}

QString requestSubject(const ApprovalRequest &request)
{
    const nlohmann::json subject = {
        {"entity_id", request.entityId.toStdString()},
        {"entity_type", request.entityType.toStdString()},
        {"flow_id", request.flowId.toStdString()},
        {"id", request.id.toStdString()},
        {"metadata", hideCommand(request.metadata).value_or(nullptr)},
        {"requester_id", request.requesterId.toStdString()},
        {"submitted_at", floorMilliseconds(request.submittedAt)},
    };
    return QString::fromStdString(sha256Hex(subject));
}

std::optional<nlohmann::json> hideCommand(const std::optional<nlohmann::json> &metadata)
{
    if (!metadata || !metadata->is_object())
        return metadata;
    const auto command = metadata->find("command");
    // A command that is already a hash is text and passes unchanged, so a request gets the same
    // subject with its command in full or already hidden.
    if (command == metadata->end() || !command->is_object())
        return metadata;
    nlohmann::json hidden = *metadata;
    hidden["command"] = sha256Hex(*command);
    return hidden;
}

} // namespace kuvra
