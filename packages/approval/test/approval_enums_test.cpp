/*
 * Fixes the exact text that the approval enum values have in JSON, in both directions. Tables of
 * value and text go through wire and then through parse, and texts or JSON types that do not match
 * must end in UnknownValue. The last test sorts request statuses into those that are finished and
 * those still open.
 */
#include "approval/approval_enums.h"

#include <gtest/gtest.h>

#include <vector>

namespace kuvra {
namespace {

// The caller has to name T, because it cannot be deduced from a nested braced list. Each row is
// checked both ways, so two values sharing one text would fail on parse for at least one of them.
template<typename T>
void expectWireTexts(const std::vector<std::pair<T, const char *>> &table)
{
    for (const auto &[value, text] : table) {
        EXPECT_EQ(wire(value), text);
        EXPECT_EQ(parse<T>(nlohmann::json(text)), value) << text;
    }
}

TEST(ApprovalEnums, EveryWireTextReadsAndWritesBack)
{
    using S = ApprovalRequestStatus;
    expectWireTexts<S>({{S::pending, "pending"}, {S::inProgress, "in_progress"}, {S::approved, "approved"},
        {S::rejected, "rejected"}, {S::cancelled, "cancelled"}, {S::expired, "expired"}});
    using R = RequestStepStatus;
    expectWireTexts<R>({{R::pending, "pending"}, {R::inProgress, "in_progress"}, {R::approved, "approved"},
        {R::rejected, "rejected"}, {R::delegated, "delegated"}, {R::skipped, "skipped"},
        {R::expired, "expired"}});
    using P = ApprovalPriority;
    expectWireTexts<P>({{P::low, "low"}, {P::normal, "normal"}, {P::high, "high"}, {P::urgent, "urgent"}});
    using O = OnRejectAction;
    expectWireTexts<O>(
        {{O::rejectAll, "reject_all"}, {O::stop, "stop"}, {O::backToPrevious, "back_to_previous"},
            {O::backToStart, "back_to_start"}, {O::continueFlow, "continue"}});
    using T = ApproverType;
    expectWireTexts<T>({{T::user, "user"}, {T::role, "role"}, {T::manager, "manager"},
        {T::departmentHead, "department_head"}, {T::nodeManager, "node_manager"}, {T::custom, "custom"}});
    using A = ApprovalActionType;
    expectWireTexts<A>({{A::submitted, "submitted"}, {A::approved, "approved"}, {A::rejected, "rejected"},
        {A::delegated, "delegated"}, {A::escalated, "escalated"}, {A::cancelled, "cancelled"},
        {A::commented, "commented"}, {A::reminded, "reminded"}, {A::skipped, "skipped"},
        {A::expired, "expired"}});
    using C = RuleConditionType;
    expectWireTexts<C>({{C::amount, "amount"}, {C::duration, "duration"}, {C::department, "department"},
        {C::fieldValue, "field_value"}});
    using U = RuleAction;
    expectWireTexts<U>({{U::addStep, "add_step"}, {U::skipStep, "skip_step"}, {U::routeTo, "route_to"},
        {U::requireApprover, "require_approver"}});
}

// The error must carry the offending JSON value itself as its source, and only what() has the type
// name in front of the message. Another exception type is not caught here and fails the test by
// escaping.
template<typename T>
void expectUnknown(const nlohmann::json &value)
{
    try {
        parse<T>(value);
        ADD_FAILURE() << "accepted " << value.dump();
    } catch (const UnknownValue &error) {
        EXPECT_STREQ(error.what(), "FormatError: Unknown value");
        EXPECT_EQ(error.message(), "Unknown value");
        EXPECT_EQ(error.source(), value);
    }
}

TEST(ApprovalEnums, AnythingButAnExactWireTextIsUnknown)
{
    // Near misses are refused without any repair of case, spaces or separators: the C++ name
    // inProgress is as unknown as Pending. A number, a null or an array around a valid text gives
    // the same error, not a type error.
    expectUnknown<ApprovalRequestStatus>("inProgress");
    expectUnknown<ApprovalRequestStatus>("Pending");
    expectUnknown<ApprovalRequestStatus>(" pending");
    expectUnknown<RequestStepStatus>("in-progress");
    expectUnknown<OnRejectAction>("continue_flow");
    expectUnknown<OnRejectAction>("continueFlow");
    expectUnknown<ApprovalPriority>("NORMAL");
    expectUnknown<ApprovalPriority>(1);
    expectUnknown<ApprovalPriority>(nullptr);
    expectUnknown<ApprovalActionType>(nlohmann::json::array({"approved"}));
    expectUnknown<RuleAction>("");
}

TEST(ApprovalEnums, OnlyDecidedRequestsAreTerminal)
{
    using S = ApprovalRequestStatus;
    // Expired and cancelled requests count as terminal just like approved and rejected ones; only
    // the first two rows are still open.
    for (const auto &[status, terminal] :
        std::vector<std::pair<S, bool>>{{S::pending, false}, {S::inProgress, false}, {S::approved, true},
            {S::rejected, true}, {S::cancelled, true}, {S::expired, true}})
        EXPECT_EQ(isTerminal(status), terminal) << wire(status);
}

} // namespace
} // namespace kuvra
