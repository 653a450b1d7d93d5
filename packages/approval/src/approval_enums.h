#pragma once

#include "sync/errors.h"

#include <nlohmann/json.hpp>

#include <string_view>

// The enumerations of the approval records. Each value has one wire text, which is all that JSON
// ever holds; reading is exact and case-sensitive.
namespace kuvra {

enum class ApprovalRequestStatus { pending, inProgress, approved, rejected, cancelled, expired };
enum class RequestStepStatus { pending, inProgress, approved, rejected, delegated, skipped, expired };
enum class ApprovalPriority { low, normal, high, urgent };
enum class OnRejectAction { rejectAll, stop, backToPrevious, backToStart, continueFlow };
enum class ApproverType { user, role, manager, departmentHead, nodeManager, custom };
enum class ApprovalActionType {
    submitted,
    approved,
    rejected,
    delegated,
    escalated,
    cancelled,
    commented,
    reminded,
    skipped,
    expired
};
enum class RuleConditionType { amount, duration, department, fieldValue };
enum class RuleAction { addStep, skipStep, routeTo, requireApprover };

std::string_view wire(ApprovalRequestStatus value);
std::string_view wire(RequestStepStatus value);
std::string_view wire(ApprovalPriority value);
std::string_view wire(OnRejectAction value);
std::string_view wire(ApproverType value);
std::string_view wire(ApprovalActionType value);
std::string_view wire(RuleConditionType value);
std::string_view wire(RuleAction value);

// Approved, rejected, cancelled and expired requests are over; pending and in-progress ones are not.
bool isTerminal(ApprovalRequestStatus status);

// A wire text that names no value of its enumeration. Its message is "Unknown value"; source() is
// the JSON value that was read (null when the key was absent).
class UnknownValue : public FormatError {
public:
    explicit UnknownValue(nlohmann::json source);

    const nlohmann::json &source() const noexcept { return source_; }

private:
    nlohmann::json source_;
};

template<typename T>
concept ApprovalEnumeration
    = std::same_as<T, ApprovalRequestStatus> || std::same_as<T, RequestStepStatus> || std::same_as<T,
        ApprovalPriority> || std::same_as<T, OnRejectAction> || std::same_as<T, ApproverType> || std::
        same_as<T, ApprovalActionType> || std::same_as<T, RuleConditionType> || std::same_as<T, RuleAction>;

// The value whose wire text equals value; anything else (another text, a number, null) fails
// with UnknownValue.
template<ApprovalEnumeration T>
T parse(const nlohmann::json &value);

} // namespace kuvra
