#pragma once

#include "approval_enums.h"
#include "timestamp.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace kuvra {

class DeviceSigner;
struct ApprovalRequest;
struct SignedDecision;

// An approver's decision on the one request step that waits for them. It travels signed with the
// approver's own approval key (not the device key), so the Head can hold the decision to the
// person and to the request exactly as the device saw it (its subject).
struct ApprovalDecision {
    ApprovalActionType action = ApprovalActionType::approved;
    QString request;
    QString step; // the request step's own id, not the flow step it comes from
    QString subject; // requestSubject of the request
    QString actor;
    Timestamp at;
    std::optional<QString> comments;
    std::optional<QString> delegateTo;

    // "at" in whole milliseconds (the floor); "comments" and "delegate_to" only when present.
    nlohmann::json toJson() const;
    // "kuvra-approval-v1 decision" followed at once by the canonical JSON of toJson().
    QByteArray signingBytes() const;
    // Asks signer for its signature over signingBytes() (with a hardware key, the user confirms
    // at this point) and records keyId unchanged. The signer's failure passes out as it is.
    QCoro::Task<SignedDecision> sign(DeviceSigner &signer, QString keyId) const;

    bool operator==(const ApprovalDecision &) const = default;
};

struct SignedDecision {
    ApprovalDecision decision;
    QString keyId; // the signing device, which names its approval key
    QByteArray signature; // 64 bytes, r then s

    // {"decision", "key", "sig"} with the signature in padded base64url.
    nlohmann::json toJson() const;
    bool operator==(const SignedDecision &) const = default;
};

// 64 lower-case hex digits: SHA-256 of the canonical JSON of the request's id, flow, method,
// entity, requester, submission time (whole milliseconds) and hideCommand(metadata), null when
// the request has none. Fails with ArgumentError when the metadata holds a value that canonical
// JSON refuses (a fraction, an integer beyond 2^53 - 1): such a request cannot be decided.
QString requestSubject(const ApprovalRequest &request);

// The metadata with an object-valued "command" replaced by the hex SHA-256 of its canonical JSON;
// anything else (no command, a command of another kind) is given back unchanged.
std::optional<nlohmann::json> hideCommand(const std::optional<nlohmann::json> &metadata);

} // namespace kuvra
