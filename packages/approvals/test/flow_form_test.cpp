/*
 * Checks the editor's form values without any widgets: how typed text becomes JSON values, how
 * steps and rules become objects, and how a whole flow is loaded and turned into save arguments.
 * Text stays as typed in the form and is trimmed and read only when the JSON is built. Form::from
 * fills the form from a stored flow or from defaults, canSave tells whether it may go, and
 * saveArguments wraps the result of the steps' and rules' own toJson. Expected objects are
 * compared whole, so an extra key fails as much as a missing one.
 */
#include "approvals/flow_form.h"

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;
using approvals::flow_form::Form;
using approvals::flow_form::Rule;
using approvals::flow_form::Step;

// Runs each text through both readers: value, which falls back to trimmed text, and intValue,
// which gives nothing unless the text is a whole number.
TEST(FlowFormValues, ConditionValuesAndWholeNumbersFromTheirText)
{
    struct Case {
        const char *text;
        Json value;
        std::optional<std::int64_t> whole;
    };
    // Yes and no words in either language become booleans whatever their case. Whole numbers may
    // have spaces, a sign or a hex prefix: "0x1F" is 1 * 16 + 15 = 31. Fractions, exponents,
    // trailing letters and a bare "0x" stay text. So does a number one past either end of the
    // 64-bit range, which must not wrap round.
    const std::vector<Case> cases = {
        {"10", 10, 10},
        {" Ya ", true, std::nullopt},
        {"NO", false, std::nullopt},
        {"yes", true, std::nullopt},
        {"True", true, std::nullopt},
        {"TIDAK", false, std::nullopt},
        {"false", false, std::nullopt},
        {"1.5", "1.5", std::nullopt},
        {"", "", std::nullopt},
        {"   ", "", std::nullopt},
        {" teh manis ", "teh manis", std::nullopt},
        {"-3", -3, -3},
        {"+7", 7, 7},
        {"0x1F", 31, 31},
        {"0x", "0x", std::nullopt},
        {"1e3", "1e3", std::nullopt},
        {"12abc", "12abc", std::nullopt},
        {"9223372036854775807", Json(std::int64_t{9223372036854775807}), std::int64_t{9223372036854775807}},
        {"-9223372036854775808", Json(std::numeric_limits<std::int64_t>::min()),
            std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", "9223372036854775808", std::nullopt},
        {"-9223372036854775809", "-9223372036854775809", std::nullopt},
    };
    for (const Case &c : cases) {
        const Json typed = approvals::flow_form::value(QString::fromUtf8(c.text));
        EXPECT_EQ(typed, c.value) << "\"" << c.text << "\"";
        // Equality alone is too weak here, because the JSON library treats 10 and 10.0 as equal.
        // Comparing the type as well makes sure a whole number is held as an integer.
        EXPECT_EQ(typed.type(), c.value.type()) << "\"" << c.text << "\"";
        EXPECT_EQ(approvals::flow_form::intValue(QString::fromUtf8(c.text)), c.whole) << "\"" << c.text << "\"";
    }
}

// A step's approver type decides which approver key is written, and optional texts that are blank
// or unreadable leave their key out.
TEST(FlowFormSteps, EachStepObjectCarriesOnlyWhatItsTypeAndTextsGive)
{
    // A step with nothing but a name shows the defaults: role "owner", may be delegated, may not
    // be skipped and therefore required.
    Step owner;
    owner.name = QStringLiteral("Owner");
    EXPECT_EQ(owner.toJson(), Json::parse(R"({"name": "Owner", "approver_type": "role", "approver_role": "owner",
        "can_delegate": true, "can_skip": false, "is_required": true})"));

    Step person;
    person.approverType = ApproverType::user;
    // Not a number, so the object has no quorum key. The missing person is different: approver_id
    // is written as null.
    person.quorum = QStringLiteral("huruf");
    EXPECT_EQ(person.toJson(), Json::parse(R"({"name": "", "approver_type": "user", "approver_id": null,
        "can_delegate": true, "can_skip": false, "is_required": true})"));
    person.approverId = QStringLiteral("p-admin");
    EXPECT_EQ(person.toJson()["approver_id"], "p-admin");

    Step full;
    full.name = QStringLiteral(" Kepala toko ");
    full.role = QStringLiteral(" manager ");
    // Negative numbers pass through as typed; the form checks that a text is whole, not that it
    // lies in a range.
    full.quorum = QStringLiteral("-3");
    full.timeout = QStringLiteral(" 24 ");
    // A fraction is not a whole number, so reminder_hours is absent below, while " 24 " is trimmed
    // and kept.
    full.reminder = QStringLiteral("2.5");
    // The role typed here becomes a nested object with its own approver_type, not a plain string.
    full.escalation = QStringLiteral(" owner ");
    full.canDelegate = false;
    full.canSkip = true;
    full.skip = {QStringLiteral("price"), QStringLiteral("gte"), QStringLiteral(" 100 ")};
    EXPECT_EQ(full.toJson(), Json::parse(R"({"name": "Kepala toko", "approver_type": "role",
        "approver_role": "manager", "quorum": -3, "timeout_hours": 24,
        "escalation": {"approver_type": "role", "approver_role": "owner"},
        "can_delegate": false, "can_skip": true, "is_required": false,
        "skip_conditions": {"field": "price", "operator": "gte", "value": 100}})"));

    // A branch manager has neither role nor person; a skip without a field has no condition.
    Step branch;
    branch.approverType = ApproverType::nodeManager;
    // Blank after trimming, so no escalation object is written.
    branch.escalation = QStringLiteral("   ");
    branch.canSkip = true;
    EXPECT_EQ(branch.toJson(), Json::parse(R"({"name": "", "approver_type": "node_manager",
        "can_delegate": true, "can_skip": true, "is_required": false})"));
}

// Checks the object for each action in the list below, using one rule whose condition, role and
// step stay the same.
TEST(FlowFormRules, EachActionHasItsOwnObject)
{
    Rule rule;
    rule.condition = {QStringLiteral("price"), QStringLiteral("gt"), QStringLiteral("1000000")};
    rule.role = QStringLiteral(" finance ");
    // Written for the actions that point at an existing step; adding a step leaves it out.
    rule.stepOrder = 2;
    const Json condition = Json::parse(R"({"field": "price", "operator": "gt", "value": 1000000})");
    struct Case {
        RuleAction action;
        Json expected;
    };
    // Adding a step uses the role "finance" as the new step's name too. Skipping a step ignores
    // the role and sends empty settings. The other two differ only in the action's name.
    const std::vector<Case> cases = {
        {RuleAction::addStep, {{"name", "rule-3"}, {"condition_type", "field_value"}, {"condition_config", condition},
                                  {"action", "add_step"},
                                  {"action_config", Json::parse(R"({"name": "finance", "approver_type": "role",
                                      "approver_role": "finance"})")}}},
        {RuleAction::skipStep, {{"name", "rule-3"}, {"condition_type", "field_value"},
                                   {"condition_config", condition}, {"action", "skip_step"}, {"step_order", 2},
                                   {"action_config", Json::object()}}},
        {RuleAction::routeTo, {{"name", "rule-3"}, {"condition_type", "field_value"}, {"condition_config", condition},
                                  {"action", "route_to"}, {"step_order", 2},
                                  {"action_config", Json::parse(R"({"approver_type": "role",
                                      "approver_role": "finance"})")}}},
        {RuleAction::requireApprover, {{"name", "rule-3"}, {"condition_type", "field_value"},
                                          {"condition_config", condition}, {"action", "require_approver"},
                                          {"step_order", 2},
                                          {"action_config", Json::parse(R"({"approver_type": "role",
                                              "approver_role": "finance"})")}}},
    };
    for (const Case &c : cases) {
        rule.action = c.action;
        // The argument is a zero-based position, so 2 gives the name "rule-3".
        EXPECT_EQ(rule.toJson(2), c.expected) << wire(c.action);
    }
}

// A stored flow as the Head gives it: three steps, and rules naming steps by id or by number.
Json storedFlow()
{
    // The five flags and the reject action are all the opposite of a new flow's defaults, so a
    // value lost on loading would show. The three rules cover a step id that matches no step, an
    // id that competes with a number, and no step at all. The second rule's condition has no
    // field.
    return Json::parse(R"({
      "id": "flow-1", "name": "Harga", "code": "pos_saveProduct_1", "entity_type": "pos.saveProduct",
      "is_active": false, "is_sequential": false, "require_all_approvers": true,
      "allow_self_approval": true, "auto_approve_on_timeout": true, "timeout_hours": 48,
      "on_reject_action": "back_to_start", "created_at": "2024-05-01T03:00:00Z",
      "steps": [
        {"id": "st-1", "flow_id": "flow-1", "step_order": 1, "name": "Pemilik", "approver_type": "role",
         "approver_role": "owner", "quorum": 1},
        {"id": "st-2", "flow_id": "flow-1", "step_order": 2, "name": "Budi", "approver_type": "user",
         "approver_id": "p-admin", "can_skip": true, "timeout_hours": 12, "reminder_hours": 4,
         "escalation": {"approver_type": "role", "approver_role": "owner"},
         "skip_conditions": {"field": "price", "operator": "lt", "value": 5000}},
        {"id": "st-3", "flow_id": "flow-1", "step_order": 3, "name": "Cabang", "approver_type": "department_head"}],
      "rules": [
        {"id": "ru-1", "flow_id": "flow-1", "name": "mahal", "step_id": "st-5", "condition_type": "field_value",
         "condition_config": {"field": "price", "operator": "between", "value": "1..9"},
         "action": "skip_step", "action_config": {"step_order": 5}},
        {"id": "ru-2", "flow_id": "flow-1", "name": "murah", "step_id": "st-2", "condition_type": "field_value",
         "condition_config": {"operator": "eq", "value": true},
         "action": "route_to", "action_config": {"approver_role": "admin", "step_order": 9}},
        {"id": "ru-3", "flow_id": "flow-1", "name": "tambah", "condition_type": "field_value",
         "condition_config": {"field": "name", "operator": "ne", "value": "Teh"},
         "action": "add_step", "action_config": {"name": "finance", "approver_role": "finance"}}]})");
}

// Saving needs both a change and a name that is not blank, and the new flow's code is built from
// the method and the time passed in.
TEST(FlowFormSaving, ANewFlowHasACodeFromItsMethodAndTheTimeButNoId)
{
    // The second argument becomes the name of the single step a new flow starts with.
    Form form = Form::from(std::nullopt, QStringLiteral("Pemilik"));
    EXPECT_FALSE(form.canSave());
    form.action = QStringLiteral("pos.saveProduct");
    form.name = QStringLiteral("   ");
    EXPECT_FALSE(form.canSave());
    form.name = QStringLiteral(" Harga baru ");
    EXPECT_TRUE(form.canSave());
    // The dot in "pos.saveProduct" becomes an underscore and the given time is appended. There is
    // no id beside "flow", which marks it as new.
    EXPECT_EQ(form.saveArguments(1714532400123), Json::parse(R"({"flow": {
        "name": "Harga baru", "code": "pos_saveProduct_1714532400123", "entity_type": "pos.saveProduct",
        "is_active": true, "is_sequential": true, "require_all_approvers": false, "allow_self_approval": false,
        "auto_approve_on_timeout": false, "on_reject_action": "reject_all",
        "steps": [{"name": "Pemilik", "approver_type": "role", "approver_role": "owner", "can_delegate": true,
                   "can_skip": false, "is_required": true}],
        "rules": []}})"));
}

// Loads a stored flow and saves it untouched, so each difference between the two objects comes
// from the form itself.
TEST(FlowFormSaving, AStoredFlowKeepsItsIdWhatItDoesNotShowAndItsStepNumbers)
{
    const Form form = Form::from(ApprovalFlow::fromJson(storedFlow()), QStringLiteral("Pemilik"));
    ASSERT_EQ(form.rules.size(), 3u);
    // The step named by id is not among the steps: the number in the action's settings holds.
    EXPECT_EQ(form.rules[0].stepOrder, 5);
    // A step named by id wins over the number in the settings.
    EXPECT_EQ(form.rules[1].stepOrder, 2);
    // This rule names no step by id or number, so it falls back to step 1. The number is not
    // saved, because adding a step does not use it.
    EXPECT_EQ(form.rules[2].stepOrder, 1);
    EXPECT_EQ(form.steps[2].approverType, ApproverType::departmentHead);

    // The time has no effect here, as a stored flow is sent without a code. The second rule is
    // dropped because its condition has no field, yet the third keeps the name "rule-3": names
    // come from the position in the form, not in the saved list. Ids of steps and rules are not
    // sent.
    EXPECT_EQ(form.saveArguments(1714532400123), Json::parse(R"({"id": "flow-1", "flow": {
        "name": "Harga", "entity_type": "pos.saveProduct",
        "is_active": false, "is_sequential": false, "require_all_approvers": true, "allow_self_approval": true,
        "auto_approve_on_timeout": true, "on_reject_action": "back_to_start", "timeout_hours": 48,
        "steps": [
          {"name": "Pemilik", "approver_type": "role", "approver_role": "owner", "quorum": 1,
           "can_delegate": true, "can_skip": false, "is_required": true},
          {"name": "Budi", "approver_type": "user", "approver_id": "p-admin", "timeout_hours": 12,
           "reminder_hours": 4, "escalation": {"approver_type": "role", "approver_role": "owner"},
           "can_delegate": true, "can_skip": true, "is_required": false,
           "skip_conditions": {"field": "price", "operator": "lt", "value": 5000}},
          {"name": "Cabang", "approver_type": "department_head", "can_delegate": true, "can_skip": false,
           "is_required": true}],
        "rules": [
          {"name": "rule-1", "condition_type": "field_value",
           "condition_config": {"field": "price", "operator": "between", "value": "1..9"},
           "action": "skip_step", "step_order": 5, "action_config": {}},
          {"name": "rule-3", "condition_type": "field_value",
           "condition_config": {"field": "name", "operator": "ne", "value": "Teh"},
           "action": "add_step",
           "action_config": {"name": "finance", "approver_type": "role", "approver_role": "finance"}}]}})"));
}

// An empty list of steps must stay empty, and a rule's step number must not be fitted to the steps
// that exist.
TEST(FlowFormSaving, AFlowWithRulesAndNoStepsSavesItsRulesAsStored)
{
    Json flow = storedFlow();
    flow["steps"] = Json::array();
    // The default step name is passed but not used: the default step belongs to new flows, not to
    // stored ones without steps.
    const Form form = Form::from(ApprovalFlow::fromJson(flow), QStringLiteral("Pemilik"));
    EXPECT_TRUE(form.steps.empty());
    // Gives the flow object itself, without the id and "flow" wrapper that saveArguments adds.
    const Json saved = form.toJson(0);
    EXPECT_EQ(saved["steps"], Json::array());
    // Two of the three stored rules remain, since the one without a condition field is left out.
    ASSERT_EQ(saved["rules"].size(), 2u);
    EXPECT_EQ(saved["rules"][0]["step_order"], 5);
}

} // namespace
} // namespace kuvra::testing
