/*
 * Turns the Head's answers into the names that approval screens show. read() makes its calls one
 * after another and fills a single lookup, which it hands out only when complete; a failure leaves
 * as an exception and no partial lookup escapes. After that the other methods answer from memory
 * without further calls, and fall back to the raw identifier, or to no facts, when an entry is
 * unknown.
 */
#include "approval_lookup.h"

#include "approval_backend.h"
#include "approval_strings.h"

#include "approval/approval_request.h"

#include "sync/errors.h"
#include "sync/json_read.h"

namespace kuvra::approvals {
namespace {

using Json = nlohmann::json;

QString text(const Json &object, std::string_view key)
{
    return QString::fromStdString(json::requireString(object, key));
}

const Json &listAnswer(const Json &answer, const char *method)
{
    if (!answer.is_array())
        throw TypeError(
            std::string("The answer to ") + method + " is not a list (" + json::kindName(answer) + ")");
    return answer;
}

LookupAction actionOf(const Json &entry)
{
    LookupAction action;
    const Json &fields = json::requireObjectField(entry, "context_fields");
    // This JSON type keeps object keys sorted, so the fields, and later the facts and the summary,
    // follow the alphabetical order of the keys: "total" and "amount" come out as amount, total.
    for (const auto &[key, label] : fields.items()) {
        if (!label.is_string())
            throw TypeError(
                "Context field \"" + key + "\" has no text label (" + json::kindName(label) + ")");
        action.fields.put(QString::fromStdString(key), QString::fromStdString(label.get<std::string>()));
    }
    action.label = text(entry, "label");
    return action;
}

QCoro::Task<Json> flowsOf(ApprovalBackend &backend)
{
    try {
        auto flows = backend.call(QStringLiteral("approval.flows"));
        co_return co_await flows;
    } catch (const CallFailed &failure) {
        // Only the code "forbidden" becomes an empty list; any other failed call is thrown on and
        // fails the whole read.
        if (failure.code() != "forbidden")
            throw;
    }
    co_return Json::array();
}

} // namespace

QCoro::Task<std::shared_ptr<const ApprovalLookup>> ApprovalLookup::read(
    std::shared_ptr<ApprovalBackend> backend)
{
    auto lookup = std::make_shared<ApprovalLookup>();

    // Awaited as named locals: GCC 12 may destroy a co_await temporary twice.
    auto asked = backend->call(QStringLiteral("approval.actions"));
    const Json actions = co_await asked;
    for (const Json &entry : listAnswer(actions, "approval.actions")) {
        json::requireObject(entry, "An action");
        const QString method = text(entry, "method");
        lookup->actions.put(method, actionOf(entry));
    }

    auto askedApprovers = backend->call(QStringLiteral("approval.approvers"));
    const Json approvers = co_await askedApprovers;
    const Json &list = listAnswer(approvers, "approval.approvers");
    // Walking backwards while put() replaces in place lets the first certificate listed win. For a
    // list A1, B, A2 the walk stores A2, then B, then A1 over A2, which leaves A1 before B.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        json::requireObject(*it, "An approver");
        ApprovalCertificate certificate = ApprovalCertificate::fromJson(*it);
        // Copied first, because the certificate it comes from is moved in the same call that needs
        // the key.
        const QString person = certificate.person;
        lookup->approvers.put(person, std::move(certificate));
    }

    if (backend->enrolment().certificate().role == DeviceRole::owner || canSignApprovals(*backend)) {
        auto flowsAsked = flowsOf(*backend);
        const Json flows = co_await flowsAsked;
        for (const Json &entry : listAnswer(flows, "approval.flows")) {
            json::requireObject(entry, "A flow");
            const QString id = text(entry, "id");
            lookup->flows.put(id, text(entry, "name"));
        }
    }

    lookup->companyId = backend->companyId();
    co_return lookup;
}

QString ApprovalLookup::name(const QString &id) const
{
    // The fixed identifiers are tested before the approvers, so a certificate for a person
    // "system" would not change what is shown here.
    if (id == QLatin1String("system"))
        return approvalStrings().system;
    if (id.startsWith(QLatin1String("head-")))
        return approvalStrings().head;
    if (const ApprovalCertificate *approver = approvers.find(id))
        return approver->name;
    return id;
}

QString ApprovalLookup::actionLabel(const QString &method) const
{
    const LookupAction *action = actions.find(method);
    return action ? action->label : method;
}

std::vector<Fact> ApprovalLookup::facts(const ApprovalRequest &request) const
{
    std::vector<Fact> facts;
    const LookupAction *action = actions.find(request.entityType);
    // An unknown method and a request without metadata both give no facts, which summary() turns
    // into an empty text.
    if (!action || !request.metadata)
        return facts;
    // The labelled fields lead the loop, so metadata without a label stays hidden.
    for (const auto &[key, label] : action->fields) {
        const auto value = request.metadata->find(key.toStdString());
        if (value != request.metadata->end())
            facts.push_back({label, show(*value)});
    }
    return facts;
}

QString ApprovalLookup::summary(const ApprovalRequest &request) const
{
    QStringList parts;
    for (const Fact &fact : facts(request)) {
        if (parts.size() == 3)
            break;
        parts.append(fact.label + QStringLiteral(": ") + fact.value);
    }
    return parts.join(QStringLiteral(", "));
}

QString ApprovalLookup::show(const nlohmann::json &value)
{
    if (value.is_boolean())
        return value.get<bool>() ? approvalStrings().yes : approvalStrings().no;
    if (value.is_null())
        return QStringLiteral("-");
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // The indent of -1 gives compact text, so a list of two numbers shows as [1,2]. Bytes that are
    // not UTF-8 are replaced, where dump() would otherwise throw while a screen is being drawn.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace kuvra::approvals
