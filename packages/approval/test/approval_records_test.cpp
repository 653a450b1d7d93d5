/*
 * Checks how the approval records travel between JSON and their C++ structs. Fixtures holding full
 * or minimal records go through fromJson and toJson, and the output is compared with the input
 * plus the defaults the library fills in. Other tests spoil keys in a copy and compare the error
 * text, and the last three cover how times are read, stored in UTC and refused. The shared
 * fixtures are constant, so tests copy them, often through requestWith, before changing anything.
 */
#include "approval/approval_action.h"
#include "approval/approval_delegate.h"
#include "approval/approval_flow.h"
#include "approval/approval_request.h"
#include "approval/approval_request_step.h"

#include <gtest/gtest.h>

#include <functional>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using std::chrono::microseconds;

Json j(const char *text) { return Json::parse(text); }

Timestamp utcMicros(std::int64_t micros) { return Timestamp(microseconds(micros)); }

// Every key of every record, with times already in the form they are written back in.
const Json fullRequest = j(R"({
  "id": "req-1", "flow_id": "flow-1", "entity_type": "pos.saveProduct", "entity_id": "prod-9",
  "requester_id": "p-admin", "current_step": 2, "total_steps": 3, "status": "in_progress",
  "priority": "urgent", "due_date": "2024-05-03T00:00:00.000Z", "submitted_at": "2024-05-01T03:00:00.123Z",
  "completed_at": "2024-05-02T01:02:03.004005Z", "cancelled_at": "2024-05-02T01:02:03.000Z",
  "cancelled_by": "p-owner", "cancellation_reason": "wrong price", "notes": "Teh naik",
  "metadata": {"price": 15000, "nested": {"n": null, "f": 1.5}, "command": {"method": "pos.saveProduct"}},
  "flow_settings": {"is_sequential": false, "on_reject_action": "continue", "allow_self_approval": true,
                    "auto_approve_on_timeout": true},
  "created_at": "2024-05-01T03:00:00.000Z", "updated_at": "2024-05-01T04:00:00.000Z"})");

// Here quorum is 2 and can_delegate is false, where the defaults are 1 and true, so a reader that
// ignored either key would fail the round trip.
const Json fullRequestStep = j(R"({
  "id": "rs-1", "request_id": "req-1", "step_id": "st-1", "step_order": 1, "name": "Pemilik", "quorum": 2,
  "can_delegate": false, "timeout_hours": 24, "reminder_hours": 4, "escalation": {"role": "owner"},
  "assigned_to": "p-owner", "delegated_to": "p-admin", "delegated_by": "p-owner",
  "delegated_at": "2024-05-01T05:00:00.000Z", "escalated_to": "p-boss", "status": "delegated",
  "started_at": "2024-05-01T03:00:00.000Z", "completed_at": "2024-05-01T06:00:00.000Z",
  "due_at": "2024-05-02T03:00:00.000Z", "reminded_at": "2024-05-01T07:00:00.000Z", "comments": "ok",
  "created_at": "2024-05-01T03:00:00.000Z"})");

const Json fullStep = j(R"({
  "id": "st-1", "flow_id": "flow-1", "step_order": 1, "name": "Pemilik", "approver_type": "department_head",
  "approver_id": "p-owner", "approver_role": "owner", "approver_config": {"k": [1, 2]}, "can_delegate": false,
  "can_skip": true, "skip_conditions": {"field": "price"}, "is_required": false, "timeout_hours": 24,
  "reminder_hours": 4, "quorum": 2, "escalation": {"after": 48}})");

const Json fullRule = j(R"({
  "id": "ru-1", "flow_id": "flow-1", "step_id": "st-1", "name": "rule-1", "condition_type": "field_value",
  "condition_config": {"field": "price", "operator": "gt", "value": 100000}, "action": "require_approver",
  "action_config": {"role": "owner"}, "priority": 5, "is_active": false})");

Json fullFlow()
{
    Json flow = j(R"({
      "id": "flow-1", "name": "Harga", "code": "pos_saveProduct_1", "entity_type": "pos.saveProduct",
      "description": "Perubahan harga", "is_sequential": false, "require_all_approvers": true,
      "auto_approve_on_timeout": true, "timeout_hours": 72, "on_reject_action": "back_to_start",
      "node_id": "b1", "is_active": false, "is_default": true, "allow_self_approval": true,
      "metadata": {"x": 1}, "created_by": "p-owner", "updated_by": "p-admin",
      "created_at": "2024-01-01T00:00:00.000Z", "updated_at": "2024-02-01T00:00:00.000Z"})");
    // The second step has no optional keys but does spell out can_delegate, can_skip and
    // is_required. Those are written even when absent from the input, so leaving them out would
    // make the round trip come back larger than it went in.
    flow["steps"] = {fullStep, j(R"({"id": "st-2", "flow_id": "flow-1", "step_order": 2, "name": "Admin",
                                     "approver_type": "role", "can_delegate": true, "can_skip": false,
                                     "is_required": true})")};
    // The braces wrap the single rule in an array. Assigning fullRule bare would make rules an
    // object, which the reader refuses as not a list.
    flow["rules"] = {fullRule};
    return flow;
}

// The validity dates are plain text to the record: validUntil is compared as a string below, and
// the minimal delegate gets by with "x" and "y".
const Json fullDelegate = j(R"({
  "id": "dl-1", "delegator_id": "p-owner", "delegate_id": "p-admin", "flow_id": "flow-1",
  "valid_from": "2024-05-01", "valid_until": "2024-05-08", "reason": "cuti", "is_active": false,
  "created_at": "2024-05-01T03:00:00.000Z", "updated_at": "2024-05-01T04:00:00.000Z"})");

const Json fullAction = j(R"({
  "id": "ac-1", "request_id": "req-1", "request_step_id": "rs-1", "action": "commented",
  "actor_id": "p-owner", "comments": "cek lagi", "previous_status": "pending", "new_status": "in_progress",
  "metadata": {"a": "b"}, "proof": {"sig": "x"}, "created_at": "2024-05-01T03:00:00.000Z"})");

// Going through the struct exposes a key that is not read or not written, but not two fields
// swapped the same way in both directions; FieldsHoldWhatTheKeysSay covers some of those.
template<typename Record>
Json roundTrip(const Json &json)
{
    return Record::fromJson(json).toJson();
}

TEST(ApprovalRecords, EveryKeyIsWrittenBackAsRead)
{
    EXPECT_EQ(roundTrip<ApprovalRequest>(fullRequest), fullRequest);
    EXPECT_EQ(roundTrip<ApprovalRequestStep>(fullRequestStep), fullRequestStep);
    EXPECT_EQ(roundTrip<ApprovalStep>(fullStep), fullStep);
    EXPECT_EQ(roundTrip<ApprovalRule>(fullRule), fullRule);
    EXPECT_EQ(roundTrip<ApprovalFlow>(fullFlow()), fullFlow());
    EXPECT_EQ(roundTrip<ApprovalDelegate>(fullDelegate), fullDelegate);
    EXPECT_EQ(roundTrip<ApprovalAction>(fullAction), fullAction);
}

TEST(ApprovalRecords, FieldsHoldWhatTheKeysSay)
{
    const ApprovalRequest request = ApprovalRequest::fromJson(fullRequest);
    EXPECT_EQ(request.entityType, "pos.saveProduct");
    EXPECT_EQ(request.status, ApprovalRequestStatus::inProgress);
    EXPECT_EQ(request.priority, ApprovalPriority::urgent);
    EXPECT_EQ(request.submittedAt, utcMicros(1714532400123000));
    EXPECT_EQ(request.completedAt, utcMicros(1714611723004005));
    EXPECT_EQ(request.metadata, fullRequest["metadata"]);
    // All four values differ from the defaults, which are true, reject_all, false and false, so a
    // setting that was not read would show.
    EXPECT_EQ(request.flowSettings, (FlowSettings{false, OnRejectAction::continueFlow, true, true}));

    const ApprovalFlow flow = ApprovalFlow::fromJson(fullFlow());
    ASSERT_EQ(flow.steps.size(), 2u);
    EXPECT_EQ(flow.steps[0].id, "st-1");
    EXPECT_EQ(flow.steps[1].approverType, ApproverType::role);
    ASSERT_EQ(flow.rules.size(), 1u);
    EXPECT_EQ(flow.rules[0].action, RuleAction::requireApprover);
    EXPECT_EQ(ApprovalDelegate::fromJson(fullDelegate).validUntil, "2024-05-08");
    EXPECT_EQ(ApprovalAction::fromJson(fullAction).previousStatus, "pending");
}

// Each record with only its required keys, and what it writes: the defaults, never a null.
struct DefaultsCase {
    const char *name;
    std::function<Json(const Json &)> roundTrip;
    // Times here must be in the written form, with milliseconds and Z; "03:00:00Z" would come back
    // as "03:00:00.000Z" and not compare equal.
    Json minimal;
    Json added; // the keys toJson adds to minimal
};

TEST(ApprovalRecords, AbsentAndNullValuesTakeTheirDefaults)
{
    const std::vector<DefaultsCase> cases = {
        {"request", roundTrip<ApprovalRequest>,
            j(R"({"id": "r", "flow_id": "f", "entity_type": "m", "entity_id": "e", "requester_id": "p",
               "current_step": 1, "total_steps": 1, "status": "pending",
               "submitted_at": "2024-05-01T03:00:00.000Z", "created_at": "2024-05-01T03:00:00.000Z"})"),
            j(R"({"priority": "normal", "flow_settings": {"is_sequential": true, "on_reject_action": "reject_all",
               "allow_self_approval": false, "auto_approve_on_timeout": false}})")},
        {"request step", roundTrip<ApprovalRequestStep>,
            j(R"({"id": "s", "request_id": "r", "step_id": "f", "step_order": 1, "assigned_to": "p",
               "status": "pending", "created_at": "2024-05-01T03:00:00.000Z"})"),
            j(R"({"quorum": 1, "can_delegate": true})")},
        {"flow step", roundTrip<ApprovalStep>,
            j(R"({"id": "s", "flow_id": "f", "step_order": 1, "name": "n", "approver_type": "user"})"),
            j(R"({"can_delegate": true, "can_skip": false, "is_required": true})")},
        {"rule", roundTrip<ApprovalRule>,
            j(R"({"id": "u", "flow_id": "f", "name": "n", "condition_type": "amount", "condition_config": {},
               "action": "skip_step"})"),
            j(R"({"priority": 0, "is_active": true})")},
        {"flow", roundTrip<ApprovalFlow>,
            j(R"({"id": "f", "name": "n", "code": "c", "entity_type": "m", "created_at": "2024-05-01T03:00:00.000Z"})"),
            j(R"({"is_sequential": true, "require_all_approvers": false, "auto_approve_on_timeout": false,
               "on_reject_action": "reject_all", "is_active": true, "is_default": false,
               "allow_self_approval": false, "steps": [], "rules": []})")},
        {"delegate", roundTrip<ApprovalDelegate>,
            j(R"({"id": "d", "delegator_id": "a", "delegate_id": "b", "valid_from": "x", "valid_until": "y",
               "created_at": "2024-05-01T03:00:00.000Z"})"),
            j(R"({"is_active": true})")},
        {"action", roundTrip<ApprovalAction>,
            j(R"({"id": "a", "request_id": "r", "action": "submitted", "actor_id": "p",
               "created_at": "2024-05-01T03:00:00.000Z"})"),
            j("{}")},
        {"flow settings", roundTrip<FlowSettings>, j("{}"),
            j(R"({"is_sequential": true, "on_reject_action": "reject_all", "allow_self_approval": false,
               "auto_approve_on_timeout": false})")},
    };
    for (const DefaultsCase &c : cases) {
        // What is expected is the minimal input with the defaults merged in, so a default that is
        // missing, wrong or written needlessly fails here.
        Json expected = c.minimal;
        expected.update(c.added);
        EXPECT_EQ(c.roundTrip(c.minimal), expected) << c.name;

        // Every optional and defaulted key present as null reads the same as absent.
        Json withNulls = c.minimal;
        // All records get the same list of keys, including ones they do not know, such as quorum
        // for a delegate; the result must still be free of them. The contains check keeps a key
        // that minimal already sets from being replaced by null.
        for (const char *key : {"priority", "flow_settings", "notes", "metadata", "quorum", "can_delegate",
                 "escalation", "steps", "rules", "is_active", "reason", "proof", "updated_at"})
            if (!withNulls.contains(key))
                withNulls[key] = nullptr;
        EXPECT_EQ(c.roundTrip(withNulls), expected) << c.name << " with nulls";
    }
}

TEST(ApprovalRecords, RequestAndFlowStepQuorumsDiffer)
{
    const ApprovalRequestStep requestStep = ApprovalRequestStep::fromJson(
        j(R"({"id": "s", "request_id": "r", "step_id": "f", "step_order": 1, "assigned_to": "p",
              "status": "pending", "created_at": "2024-05-01T03:00:00Z"})"));
    // A request step without a quorum reads as 1, while a flow step leaves it unset, so that the
    // absence can still be seen.
    EXPECT_EQ(requestStep.quorum, 1);
    const ApprovalStep flowStep = ApprovalStep::fromJson(
        j(R"({"id": "s", "flow_id": "f", "step_order": 1, "name": "n", "approver_type": "user"})"));
    EXPECT_FALSE(flowStep.quorum.has_value());
}

// The value picks between two kinds of emptiness: a discarded one removes the key, while nullptr
// stores a JSON null. The readers treat them differently for some fields, as the id cases below
// show.
Json requestWith(const char *key, const Json &value)
{
    Json request = fullRequest;
    if (value.is_discarded())
        request.erase(key);
    else
        request[key] = value;
    return request;
}

const Json absent = Json(Json::value_t::discarded);

// what() includes the error type, so one string checks both type and message. "(accepted)" matches
// no expected error, so a read that wrongly succeeds shows up as a mismatch. Exceptions outside
// KuvraError are not turned into text and fail the test by escaping.
std::string failureOf(const std::function<void()> &read)
{
    try {
        read();
    } catch (const KuvraError &error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(ApprovalRecords, AReadFailsAtTheFirstBadKey)
{
    // flow_id has the wrong type and status is missing. The expected error names flow_id, which
    // fixes the order in which these two keys are read.
    Json twoBad = requestWith("flow_id", 7);
    twoBad.erase("status");
    Json flowWithNullStep = fullFlow();
    // The flow already has two steps, so the null lands at index 2, and the error counts elements
    // from zero.
    flowWithNullStep["steps"].push_back(nullptr);
    Json flowWithBadStep = fullFlow();
    flowWithBadStep["steps"][1]["approver_type"] = "boss";
    Json flowWithBadRule = fullFlow();
    flowWithBadRule["rules"][0].erase("condition_config");

    // The lambdas capture the spoiled records by reference, which holds because they are run
    // before this function returns. 3.0 and 2.0 are refused as integers although they are whole
    // numbers. A missing or null status gives the unknown-value error, not the missing-field one,
    // whereas a null id is reported by its type and so told apart from an absent id.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { ApprovalRequest::fromJson(requestWith("id", absent)); }, R"(TypeError: Missing field "id")"},
        {[&] { ApprovalRequest::fromJson(requestWith("id", nullptr)); },
            R"(TypeError: Field "id" is not a string (null))"},
        {[&] { ApprovalRequest::fromJson(requestWith("current_step", 3.0)); },
            R"(TypeError: Field "current_step" is not an integer (float))"},
        {[&] { ApprovalRequest::fromJson(requestWith("current_step", "3")); },
            R"(TypeError: Field "current_step" is not an integer (string))"},
        {[&] { ApprovalRequest::fromJson(requestWith("status", absent)); }, "FormatError: Unknown value"},
        {[&] { ApprovalRequest::fromJson(requestWith("status", nullptr)); }, "FormatError: Unknown value"},
        {[&] { ApprovalRequest::fromJson(requestWith("priority", "NORMAL")); }, "FormatError: Unknown value"},
        {[&] { ApprovalRequest::fromJson(requestWith("submitted_at", absent)); },
            R"(TypeError: Missing field "submitted_at")"},
        {[&] { ApprovalRequest::fromJson(requestWith("submitted_at", 1714532400123)); },
            R"(TypeError: Field "submitted_at" is not a string (integer))"},
        {[&] { ApprovalRequest::fromJson(requestWith("due_date", "tomorrow")); },
            R"(FormatError: Field "due_date": Not an ISO-8601 time: "tomorrow")"},
        {[&] { ApprovalRequest::fromJson(requestWith("notes", false)); },
            R"(TypeError: Field "notes" is not a string (boolean))"},
        {[&] { ApprovalRequest::fromJson(requestWith("metadata", Json::array())); },
            R"(TypeError: Field "metadata" is not an object (list))"},
        {[&] { ApprovalRequest::fromJson(requestWith("flow_settings", "default")); },
            R"(TypeError: Field "flow_settings" is not an object (string))"},
        {[&] {
             ApprovalRequest::fromJson(requestWith("flow_settings", {{"on_reject_action", "continue_flow"}}));
         },
            "FormatError: Unknown value"},
        {[&] {
             ApprovalRequest::fromJson(requestWith("flow_settings", {{"is_sequential", 1}}));
         },
            R"(TypeError: Field "is_sequential" is not a boolean (integer))"},
        {[&] { ApprovalRequest::fromJson(twoBad); },
            R"(TypeError: Field "flow_id" is not a string (integer))"},
        {[&] { ApprovalRequest::fromJson(Json::array()); }, "TypeError: record is not an object (list)"},
        {[&] { ApprovalFlow::fromJson(flowWithNullStep); },
            R"(TypeError: Element 2 of "steps" is not an object (null))"},
        {[&] { ApprovalFlow::fromJson(flowWithBadStep); }, "FormatError: Unknown value"},
        {[&] { ApprovalFlow::fromJson(flowWithBadRule); }, R"(TypeError: Missing field "condition_config")"},
        {[&] {
             ApprovalFlow::fromJson([] {
                 Json f = fullFlow();
                 // A nested pair in braces becomes the object {"x": 1}, not a list of lists, which
                 // is why the error speaks of a map.
                 f["rules"] = {{"x", 1}};
                 return f;
             }());
         },
            R"(TypeError: Field "rules" is not a list (map))"},
        {[&] {
             ApprovalRequestStep::fromJson([] {
                 Json s = fullRequestStep;
                 s["quorum"] = 2.0;
                 return s;
             }());
         },
            R"(TypeError: Field "quorum" is not an integer (float))"},
        {[&] {
             ApprovalRule::fromJson([] {
                 Json r = fullRule;
                 // A null condition_config is reported as missing, unlike a null id, which is
                 // reported as being no string.
                 r["condition_config"] = nullptr;
                 return r;
             }());
         },
            R"(TypeError: Missing field "condition_config")"},
    };
    for (const auto &[read, message] : cases)
        EXPECT_EQ(failureOf(read), message);
}

TEST(ApprovalRecords, NullsAreNeverWritten)
{
    const Json request = roundTrip<ApprovalRequest>(requestWith("notes", nullptr));
    EXPECT_FALSE(request.contains("notes"));
    const ApprovalFlow flow = ApprovalFlow::fromJson(fullFlow());
    ApprovalFlow bare = flow;
    bare.description.reset();
    bare.metadata.reset();
    const Json written = bare.toJson();
    EXPECT_FALSE(written.contains("description"));
    EXPECT_FALSE(written.contains("metadata"));
    for (const char *key : {"is_sequential", "require_all_approvers", "auto_approve_on_timeout", "is_active",
             "is_default", "allow_self_approval"})
        EXPECT_TRUE(written[key].is_boolean()) << key;
    // Nulls inside an object belong to the Head and stay.
    EXPECT_TRUE(roundTrip<ApprovalRequest>(fullRequest)["metadata"]["nested"]["n"].is_null());
}

// Times: held in UTC to the microsecond, written back in UTC.
TEST(ApprovalRecords, TimesAreHeldInUtc)
{
    // Each row gives the input, the microseconds since the epoch and the text written back. An
    // offset is subtracted: 00:30 at -0530 is 06:00 in UTC. Digits past the sixth are cut, so
    // .1234569 becomes 123456 and not 123457. Output has three decimals, or six when the time is
    // not a whole millisecond. Years outside 0000 to 9999 take a sign and six digits, which the
    // year 0000 reaches when +01:00 moves it back into the year before. The row at -1 checks that
    // a time before 1970 still gets a positive fraction.
    const std::vector<std::tuple<const char *, std::int64_t, const char *>> cases = {
        {"2024-05-01T10:00:00+07:00", 1714532400000000, "2024-05-01T03:00:00.000Z"},
        {"2024-05-01T10:00:00.123+07:00", 1714532400123000, "2024-05-01T03:00:00.123Z"},
        {"2024-05-01T03:00:00.123456Z", 1714532400123456, "2024-05-01T03:00:00.123456Z"},
        {"2024-05-01T03:00:00.1234569Z", 1714532400123456, "2024-05-01T03:00:00.123456Z"},
        {"2024-05-01T03:00:00.000001Z", 1714532400000001, "2024-05-01T03:00:00.000001Z"},
        {"2024-05-01T03:00:00.5z", 1714532400500000, "2024-05-01T03:00:00.500Z"},
        {"2024-05-01 03:00Z", 1714532400000000, "2024-05-01T03:00:00.000Z"},
        {"2024-05-01T00:30:00-0530", 1714543200000000, "2024-05-01T06:00:00.000Z"},
        {"2024-05-01T02:00:00-01", 1714532400000000, "2024-05-01T03:00:00.000Z"},
        {"2024-02-29T23:59:59,999Z", 1709251199999000, "2024-02-29T23:59:59.999Z"},
        {"1969-12-31T23:59:59.999999Z", -1, "1969-12-31T23:59:59.999999Z"},
        {"0000-01-01T00:00:00+01:00", -62167222800000000, "-000001-12-31T23:00:00.000Z"},
        {"-000001-12-31T23:00:00Z", -62167222800000000, "-000001-12-31T23:00:00.000Z"},
        {"+010000-01-01T00:00:00Z", 253402300800000000, "+010000-01-01T00:00:00.000Z"},
    };
    for (const auto &[text, micros, written] : cases) {
        const ApprovalRequest request = ApprovalRequest::fromJson(requestWith("submitted_at", text));
        EXPECT_EQ(request.submittedAt, utcMicros(micros)) << text;
        EXPECT_EQ(request.toJson()["submitted_at"], written) << text;
    }
}

TEST(ApprovalRecords, ATimeWithoutAZoneIsLocalTime)
{
    const char *before = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may not survive the setenv that follows.
    const std::string saved = before ? before : "";
    setenv("TZ", "WIB-7", 1); // seven hours east of UTC, without daylight saving
    // The C library takes up the changed variable here; the zone has to be in force before the
    // text is read, since that is when local time becomes UTC.
    tzset();
    const ApprovalRequest request
        = ApprovalRequest::fromJson(requestWith("submitted_at", "2024-05-01T10:00:00.250"));
    // An unset TZ and an empty one are different: unset means the system's zone, empty means UTC.
    // So the variable is removed when it was not there before, and later tests in the process see
    // the zone they would have had.
    if (before)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // The zone has been put back by now, so the result shows that the value was converted on
    // reading: 10:00 less seven hours is 03:00.
    EXPECT_EQ(request.toJson()["submitted_at"], "2024-05-01T03:00:00.250Z");
}

TEST(ApprovalRecords, TextsThatAreNoTimeAreRefused)
{
    // The rows include texts cut short, a month without its leading zero, dates and clock times
    // that do not exist, a decimal point with no digits, an offset of 24 hours and extra
    // characters after the zone, even a space. 2023-02-29 is refused because 2023 is no leap year,
    // whereas 2024-02-29 is read above. The year 999999 is about 3.15e19 microseconds from the
    // epoch, beyond the 9.22e18 that a signed 64-bit count can hold.
    for (const char *text : {"", "2024", "2024-05-01T", "2024-05-01T10", "2024-05-01T10:00:00+7",
             "2024-5-01T10:00Z", "2024-02-30T00:00:00Z", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
             "2024-05-01T24:00:00Z", "2024-05-01T10:60:00Z", "2024-05-01T10:00:60Z", "2024-05-01T10:00:00.Z",
             "2024-05-01T10:00:00+24:00", "2024-05-01T10:00:00Z ", "+999999-01-01T00:00:00Z",
             "2024-05-01T10:00:00ZZ", "١٢٣٤-05-01"}) {
        EXPECT_EQ(failureOf([&] { ApprovalRequest::fromJson(requestWith("created_at", text)); }),
            std::string(R"(FormatError: Field "created_at": Not an ISO-8601 time: ")") + text + "\"")
            << text;
    }
}

} // namespace
} // namespace kuvra
