/*
 * Maps each approval enumeration to its wire texts and back through one table per type. Writing
 * uses the enumerator's number as an index into the table; reading searches the table and casts
 * the position found back to the enumerator. Both directions therefore depend on the tables and
 * the enum declarations having the same order, which the compiler does not check.
 */
#include "approval_enums.h"

#include <array>

namespace kuvra {
namespace {

// Wire texts in declaration order, so a value's index is its position here.
template<typename T>
struct WireTexts;

// The sizes are written out, so a size raised without adding a text still compiles and leaves an
// empty text at the end, which parse would accept for "".
template<>
struct WireTexts<ApprovalRequestStatus> {
    static constexpr std::array<std::string_view, 6> texts{
        "pending", "in_progress", "approved", "rejected", "cancelled", "expired"};
};
template<>
struct WireTexts<RequestStepStatus> {
    static constexpr std::array<std::string_view, 7> texts{
        "pending", "in_progress", "approved", "rejected", "delegated", "skipped", "expired"};
};
template<>
struct WireTexts<ApprovalPriority> {
    static constexpr std::array<std::string_view, 4> texts{"low", "normal", "high", "urgent"};
};
// The texts need not resemble the enumerators: continueFlow has index 4 and so is written as
// "continue".
template<>
struct WireTexts<OnRejectAction> {
    static constexpr std::array<std::string_view, 5> texts{
        "reject_all", "stop", "back_to_previous", "back_to_start", "continue"};
};
template<>
struct WireTexts<ApproverType> {
    static constexpr std::array<std::string_view, 6> texts{
        "user", "role", "manager", "department_head", "node_manager", "custom"};
};
template<>
struct WireTexts<ApprovalActionType> {
    static constexpr std::array<std::string_view, 10> texts{"submitted", "approved", "rejected", "delegated",
        "escalated", "cancelled", "commented", "reminded", "skipped", "expired"};
};
template<>
struct WireTexts<RuleConditionType> {
    static constexpr std::array<std::string_view, 4> texts{"amount", "duration", "department", "field_value"};
};
template<>
struct WireTexts<RuleAction> {
    static constexpr std::array<std::string_view, 4> texts{
        "add_step", "skip_step", "route_to", "require_approver"};
};

// RequestStepStatus::skipped is 5, which gives "skipped". A number outside the table, possible
// after a cast, makes at() throw std::out_of_range.
template<typename T>
std::string_view wireOf(T value)
{
    return WireTexts<T>::texts.at(static_cast<std::size_t>(value));
}

} // namespace

std::string_view wire(ApprovalRequestStatus value) { return wireOf(value); }
std::string_view wire(RequestStepStatus value) { return wireOf(value); }
std::string_view wire(ApprovalPriority value) { return wireOf(value); }
std::string_view wire(OnRejectAction value) { return wireOf(value); }
std::string_view wire(ApproverType value) { return wireOf(value); }
std::string_view wire(ApprovalActionType value) { return wireOf(value); }
std::string_view wire(RuleConditionType value) { return wireOf(value); }
std::string_view wire(RuleAction value) { return wireOf(value); }

// Names the two open states, so a status added to the enumeration counts as terminal unless it is
// listed here.
bool isTerminal(ApprovalRequestStatus status)
{
    return status != ApprovalRequestStatus::pending && status != ApprovalRequestStatus::inProgress;
}

UnknownValue::UnknownValue(nlohmann::json source) : FormatError("Unknown value"), source_(std::move(source))
{}

template<ApprovalEnumeration T>
T parse(const nlohmann::json &value)
{
    // get_ref needs a string, so the type is checked first; other kinds of value fall through to
    // the same error as an unknown text.
    if (value.is_string()) {
        const auto &text = value.get_ref<const std::string &>();
        const auto &texts = WireTexts<T>::texts;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (texts[i] == text)
                return static_cast<T>(i);
        }
    }
    throw UnknownValue(value);
}

// The body of parse is visible only in this source file, so each type needs an instantiation here
// for other files to link. A new enumeration also needs a table, a wire overload and a place in
// the concept.
template ApprovalRequestStatus parse(const nlohmann::json &);
template RequestStepStatus parse(const nlohmann::json &);
template ApprovalPriority parse(const nlohmann::json &);
template OnRejectAction parse(const nlohmann::json &);
template ApproverType parse(const nlohmann::json &);
template ApprovalActionType parse(const nlohmann::json &);
template RuleConditionType parse(const nlohmann::json &);
template RuleAction parse(const nlohmann::json &);

} // namespace kuvra
