/*
 * Converts between a stored approval flow and the texts, switches and choices that the editor
 * works on. Form::from reads a flow in through Step::from and Rule::from; saveArguments sends it
 * back out through the matching toJson functions. Numbers stay text in between, so half-typed
 * input survives, and intValue decides on the way out whether they count.
 */
#include "flow_form.h"


#include "sync/json_read.h"

#include <charconv>
#include <limits>

namespace kuvra::approvals::flow_form {
namespace {

using Json = nlohmann::json;

std::string utf8(const QString &text) { return text.toStdString(); }

// Text of a stored value as the editor shows it: a text as it is, nothing as empty, anything
// else as its JSON.
QString textOf(const Json *value)
{
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(value->dump());
}

// Points into object, so the result is good only while that lives unchanged. Null means no object
// or no such key; a stored JSON null comes back as a value, which callers must handle.
const Json *entry(const std::optional<Json> &object, const char *key)
{
    if (!object || !object->is_object())
        return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

// Stricter than textOf: a number or other non-text value counts as missing and is not turned into
// text.
std::optional<QString> textEntry(const std::optional<Json> &object, const char *key)
{
    const Json *value = entry(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

QString number(const std::optional<std::int64_t> &value)
{
    return value ? QString::number(*value) : QString();
}

void putInt(Json &object, const char *key, const QString &text)
{
    if (const auto whole = intValue(text))
        object[key] = *whole;
}

} // namespace

// Reads a signed 64-bit whole number, decimal or hexadecimal after 0x, with an optional sign and
// spaces around it. The text must be used up entirely: -0x10 gives -16, but 12a gives nothing.
std::optional<std::int64_t> intValue(const QString &text)
{
    const std::string trimmed = text.trimmed().toStdString();
    std::string_view digits(trimmed);
    bool negative = false;
    // Taken off by hand, since from_chars accepts no plus sign and no minus for an unsigned type.
    // A second sign, as in --5, therefore fails below.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    // Needs at least one character after the prefix; a bare 0x stays decimal and fails at the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty())
        return std::nullopt;
    // Unsigned, because the lowest signed value has a magnitude one above the highest and would
    // not fit otherwise.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > largest + 1)
            return std::nullopt;
        // The magnitude 9223372036854775808 has no positive signed counterpart to negate, so that
        // one value is returned directly.
        return magnitude == largest + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest)
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

// Gives typed text a JSON type, trying a whole number first, then the yes and no words in any
// case, then the trimmed text. So 0x10 becomes 16, Ya becomes true and 1.5 stays text.
Json value(const QString &text)
{
    if (const auto whole = intValue(text))
        return *whole;
    const QString trimmed = text.trimmed();
    const QString lower = trimmed.toLower();
    for (const char *yes : {"true", "ya", "yes"}) {
        if (lower == QLatin1String(yes))
            return true;
    }
    for (const char *no : {"false", "tidak", "no"}) {
        if (lower == QLatin1String(no))
            return false;
    }
    return utf8(trimmed);
}

Json Condition::toJson() const
{
    // The function is qualified because the member called value hides it here.
    return Json{{"field", utf8(field.value_or(QString()))}, {"operator", utf8(op)}, {"value", flow_form::value(value)}};
}

Step Step::from(const ApprovalStep &step)
{
    Step form;
    form.name = step.name;
    form.approverType = step.approverType;
    form.role = step.approverRole.value_or(QString());
    form.approverId = step.approverId;
    form.quorum = number(step.quorum);
    form.timeout = number(step.timeoutHours);
    form.reminder = number(step.reminderHours);
    form.escalation = textEntry(step.escalation, "approver_role").value_or(QString());
    form.canDelegate = step.canDelegate;
    form.canSkip = step.canSkip;
    form.skip.field = textEntry(step.skipConditions, "field");
    form.skip.op = textEntry(step.skipConditions, "operator").value_or(QStringLiteral("lt"));
    form.skip.value = textOf(entry(step.skipConditions, "value"));
    return form;
}

Json Step::toJson() const
{
    Json object = Json::object();
    object["name"] = utf8(name.trimmed());
    object["approver_type"] = std::string(wire(approverType));
    if (approverType == ApproverType::role)
        object["approver_role"] = utf8(role.trimmed());
    // With no person chosen the key is still sent, as null.
    if (approverType == ApproverType::user)
        object["approver_id"] = approverId ? Json(utf8(*approverId)) : Json(nullptr);
    putInt(object, "quorum", quorum);
    putInt(object, "timeout_hours", timeout);
    putInt(object, "reminder_hours", reminder);
    if (!escalation.trimmed().isEmpty())
        object["escalation"] = Json{{"approver_type", "role"}, {"approver_role", utf8(escalation.trimmed())}};
    object["can_delegate"] = canDelegate;
    object["can_skip"] = canSkip;
    // Not a setting of its own: it is always the opposite of can_skip.
    object["is_required"] = !canSkip;
    if (canSkip && skip.field)
        object["skip_conditions"] = skip.toJson();
    return object;
}

// Finds the step number from the step that stepId names, else from step_order in the action
// config, else uses 1. If stepId names a step of order 3, the result is 3 whatever the config
// says.
Rule Rule::from(const ApprovalRule &rule, const std::vector<ApprovalStep> &steps)
{
    Rule form;
    const std::optional<Json> condition = rule.conditionConfig;
    form.condition.field = textEntry(condition, "field");
    form.condition.op = textEntry(condition, "operator").value_or(QStringLiteral("gt"));
    form.condition.value = textOf(entry(condition, "value"));
    form.action = rule.action;
    form.stepOrder = 1;
    bool found = false;
    if (rule.stepId) {
        for (const ApprovalStep &step : steps) {
            if (step.id == *rule.stepId) {
                form.stepOrder = step.stepOrder;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        // The integer check comes first, as the result of asInt is dereferenced without another
        // test.
        if (const Json *order = entry(rule.actionConfig, "step_order"); order && json::isInteger(*order))
            form.stepOrder = *json::asInt(*order);
    }
    form.role = textEntry(rule.actionConfig, "approver_role").value_or(QString());
    return form;
}

Json Rule::toJson(std::size_t position) const
{
    const std::string role = utf8(this->role.trimmed());
    Json object = Json::object();
    object["name"] = "rule-" + std::to_string(position + 1);
    object["condition_type"] = "field_value";
    object["condition_config"] = condition.toJson();
    object["action"] = std::string(wire(action));
    if (action != RuleAction::addStep)
        object["step_order"] = stepOrder;
    switch (action) {
    case RuleAction::addStep:
        // The role doubles as the name of the step to be added.
        object["action_config"] = Json{{"name", role}, {"approver_type", "role"}, {"approver_role", role}};
        break;
    case RuleAction::skipStep:
        object["action_config"] = Json::object();
        break;
    case RuleAction::routeTo:
    case RuleAction::requireApprover:
        object["action_config"] = Json{{"approver_type", "role"}, {"approver_role", role}};
        break;
    }
    return object;
}

Form Form::from(const std::optional<ApprovalFlow> &flow, const QString &firstStepName)
{
    Form form;
    // Kept whole, because its presence marks the edit of a stored flow and its id is needed for
    // saving.
    form.flow = flow;
    if (!flow) {
        // A new flow starts with one named step, so the editor has a card to show.
        Step first;
        first.name = firstStepName;
        form.steps.push_back(first);
        return form;
    }
    form.name = flow->name;
    form.action = flow->entityType;
    form.active = flow->isActive;
    form.sequential = flow->isSequential;
    form.requireAll = flow->requireAllApprovers;
    form.selfApproval = flow->allowSelfApproval;
    form.autoApprove = flow->autoApproveOnTimeout;
    form.onReject = flow->onRejectAction;
    form.timeout = number(flow->timeoutHours);
    for (const ApprovalStep &step : flow->steps)
        form.steps.push_back(Step::from(step));
    for (const ApprovalRule &rule : flow->rules)
        form.rules.push_back(Rule::from(rule, flow->steps));
    return form;
}

// A name made of spaces alone counts as empty.
bool Form::canSave() const { return action.has_value() && !name.trimmed().isEmpty(); }

Json Form::toJson(std::int64_t nowMs) const
{
    const QString method = action.value_or(QString());
    Json object = Json::object();
    object["name"] = utf8(name.trimmed());
    // Only a new flow gets a code, made of the method with dots replaced and the time: a.b at
    // 1700000000000 gives a_b_1700000000000.
    if (!flow) {
        QString code = method;
        code.replace(QLatin1Char('.'), QLatin1Char('_'));
        object["code"] = utf8(code) + "_" + std::to_string(nowMs);
    }
    object["entity_type"] = utf8(method);
    object["is_active"] = active;
    object["is_sequential"] = sequential;
    object["require_all_approvers"] = requireAll;
    object["allow_self_approval"] = selfApproval;
    object["auto_approve_on_timeout"] = autoApprove;
    object["on_reject_action"] = std::string(wire(onReject));
    putInt(object, "timeout_hours", timeout);
    Json stepObjects = Json::array();
    for (const Step &step : steps)
        stepObjects.push_back(step.toJson());
    object["steps"] = std::move(stepObjects);
    Json ruleObjects = Json::array();
    for (std::size_t position = 0; position < rules.size(); ++position) {
        // A rule without a field is left out but still uses up its position: if the first of two
        // is dropped, the other goes as rule-2.
        if (rules[position].condition.field)
            ruleObjects.push_back(rules[position].toJson(position));
    }
    object["rules"] = std::move(ruleObjects);
    return object;
}

// The id goes beside the flow and not inside it, and only for a stored one.
Json Form::saveArguments(std::int64_t nowMs) const
{
    Json arguments = Json::object();
    if (flow)
        arguments["id"] = utf8(flow->id);
    arguments["flow"] = toJson(nowMs);
    return arguments;
}

} // namespace kuvra::approvals::flow_form
