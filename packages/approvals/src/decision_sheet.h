#pragma once

#include "pending_decision.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace kuvra {
class AppButton;
class AppField;
class AppSegmented;
} // namespace kuvra

namespace kuvra::approvals {

// The choice between approving and rejecting a pending decision, with a reason or comments:
// the request as recorded on the Head above it. Starts at Reject only when Reject is proposed.
// "Close" closes it with nothing; the main button, always enabled, with the choice and the text
// without surrounding white space (none when that is empty).
class DecisionSheet final : public QWidget {
    Q_OBJECT
public:
    DecisionSheet(PendingDecision pending, ApprovalActionType proposed, std::optional<QString> comments,
        QWidget *parent = nullptr);

    ApprovalActionType action() const { return action_; }

private:
    void choose(ApprovalActionType action);
    void confirm();

    PendingDecision pending_;
    ApprovalActionType action_;
    AppSegmented *choice_;
    AppField *comments_;
    AppButton *confirm_;
};

// Shows a DecisionSheet over context's window as a bottom sheet; gives what it closes with, or
// none when it is closed or dismissed.
QCoro::Task<std::optional<DecisionResult>> showDecisionSheet(
    QWidget *context, PendingDecision pending, ApprovalActionType proposed, std::optional<QString> comments);

} // namespace kuvra::approvals
