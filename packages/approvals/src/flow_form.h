#pragma once

#include "approval/approval_enums.h"
#include "approval/approval_flow.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <vector>

// The flow editor's editable form of a flow, and the flow object it saves. The form holds what
// the user sees and types; nothing here checks what the Head will judge.
namespace kuvra::approvals::flow_form {

// A condition's value as sent: a whole number that fits 64 bits (decimal with an optional sign,
// or hexadecimal after "0x"), else true for "true", "ya" and "yes" and false for "false",
// "tidak" and "no" in any letter case, else the text itself; always on the trimmed text.
nlohmann::json value(const QString &text);
// The trimmed text as a whole number by the same rule, or none (the key is then left out).
std::optional<std::int64_t> intValue(const QString &text);

// A condition on one detail of the change: the detail's key (none until one is chosen), the
// operator's wire text and the value as typed.
struct Condition {
    std::optional<QString> field;
    QString op;
    QString value;

    nlohmann::json toJson() const;
};

// One step as the editor shows it.
struct Step {
    QString name;
    ApproverType approverType = ApproverType::role;
    QString role = QStringLiteral("owner");
    std::optional<QString> approverId;
    QString quorum;
    QString timeout;
    QString reminder;
    QString escalation; // the role escalated to
    bool canDelegate = true;
    bool canSkip = false;
    Condition skip{std::nullopt, QStringLiteral("lt"), QString()};

    static Step from(const ApprovalStep &step);
    nlohmann::json toJson() const;
};

// One rule as the editor shows it.
struct Rule {
    Condition condition{std::nullopt, QStringLiteral("gt"), QString()};
    RuleAction action = RuleAction::addStep;
    // As stored; the page shows it limited to its steps but changes it only when the user picks.
    std::int64_t stepOrder = 1;
    QString role = QStringLiteral("owner");

    // steps: the stored flow's steps, whose ids the rule's step_id names.
    static Rule from(const ApprovalRule &rule, const std::vector<ApprovalStep> &steps);
    // position counts the page's rules from 0, those left out for want of a field included.
    nlohmann::json toJson(std::size_t position) const;
};

// The whole page's state. A new flow starts with one step named firstStepName.
struct Form {
    std::optional<ApprovalFlow> flow;
    QString name;
    std::optional<QString> action; // the method held for approval
    bool active = true;
    bool sequential = true;
    bool requireAll = false;
    bool selfApproval = false;
    bool autoApprove = false;
    OnRejectAction onReject = OnRejectAction::rejectAll;
    QString timeout;
    std::vector<Step> steps;
    std::vector<Rule> rules;

    static Form from(const std::optional<ApprovalFlow> &flow, const QString &firstStepName);

    // Whether saving sends anything: a change is chosen and the trimmed name is not empty.
    bool canSave() const;
    // The flow object; "code" (the method with "." as "_", "_", nowMs) only for a new flow.
    nlohmann::json toJson(std::int64_t nowMs) const;
    // The arguments of "approval.saveFlow": "id" only for a stored flow.
    nlohmann::json saveArguments(std::int64_t nowMs) const;
};

} // namespace kuvra::approvals::flow_form
