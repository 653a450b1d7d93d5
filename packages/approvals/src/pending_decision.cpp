/*
 * Gathers what a decision needs in up to three awaited calls, then builds the decision and its
 * prompt from the result. The object owns its request and step and shares the lookup, so its
 * helpers need no further calls.
 */
#include "pending_decision.h"

#include "approval_backend.h"
#include "approval_lookup.h"
#include "approval_strings.h"
#include "request_read.h"

#include "sync/errors.h"

namespace kuvra::approvals {

QCoro::Task<PendingDecision> PendingDecision::read(
    std::shared_ptr<ApprovalBackend> backend, QString requestId)
{
    auto asked
        = backend->call(QStringLiteral("approval.request"), nlohmann::json{{"id", requestId.toStdString()}});
    const nlohmann::json answer = co_await asked;
    ApprovalRequest request = requestOfAnswer(answer);

    auto askedInbox = backend->call(QStringLiteral("approval.inbox"));
    const nlohmann::json inbox = co_await askedInbox;
    // Matched on the id the answer carries, not on the one asked for.
    std::optional<ApprovalRequestStep> step = inboxStepFor(inbox, request.id);

    // Either test alone would let a case through: a decided request, or a pending one with no step
    // for this user. It also guards the dereference of step below.
    if (!step || isTerminal(request.status))
        throw CallFailed("forbidden", approvalStrings().request.notWaiting.utf8());
    auto reading = ApprovalLookup::read(backend);
    std::shared_ptr<const ApprovalLookup> lookup = co_await reading;
    co_return PendingDecision{std::move(request), std::move(*step), std::move(lookup)};
}

ApprovalDecision PendingDecision::decision(const DecisionResult &result, QString actor, Timestamp at) const
{
    return ApprovalDecision{
        .action = result.action,
        .request = request.id,
        .step = step.id,
        .subject = requestSubject(request),
        .actor = std::move(actor),
        .at = at,
        .comments = result.comments,
    };
}

QString PendingDecision::reason(ApprovalActionType action) const
{
    const auto &s = approvalStrings().request;
    // Anything but rejected gets the approve wording, delegated included.
    return (action == ApprovalActionType::rejected ? s.promptReject : s.promptApprove) + what();
}

QString PendingDecision::what() const { return lookup->actionLabel(request.entityType); }

} // namespace kuvra::approvals
