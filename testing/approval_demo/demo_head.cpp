/*
 * Plays the Head behind the fake backend by keeping lists of approvers, flows, delegates and asks
 * as JSON. The constructor fills them, sets the fixed answers and publishes the lists. From then
 * on poll() passes new arrivals to apply(), which edits the lists, and publishes them again before
 * it sends a notice. Nothing changes between polls, so the owner of the object has to keep calling
 * poll().
 */
#include "demo_head.h"

#include "sync/bytes.h"

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

const char *const createdAt = "2024-05-01T03:00:00Z";

Json certificateNamed(const ApprovalCertificate &certificate, const char *name)
{
    Json json = certificate.toJson();
    json["name"] = name;
    return json;
}

void eraseWhere(Json &list, const char *key, const Json &value)
{
    // erase() returns the element after the removed one, so the iterator moves on only when an
    // entry is kept. Duplicates all go, and an entry without the key counts as null.
    for (auto it = list.begin(); it != list.end();) {
        it = it->value(key, Json()) == value ? list.erase(it) : it + 1;
    }
}

} // namespace

DemoHead::DemoHead(const TestCompany &company, std::shared_ptr<FakeApprovalBackend> backend)
    : backend_(std::move(backend))
{
    approvers_ = Json::array({certificateNamed(company.adminApprover.certificate, "Budi"),
        certificateNamed(company.ownerApprover.certificate, "Ani")});
    // The counter starts at zero, so this flow becomes "flow-1" and its step "flow-1-s1". The
    // request and step below refer to those ids, so another flow must not be stored before it.
    flows_ = Json::array({storedFlow(Json::parse(R"({"name": "Harga", "code": "pos_saveProduct_1",
        "entity_type": "pos.saveProduct", "on_reject_action": "reject_all",
        "steps": [{"name": "Pemilik", "approver_type": "role", "approver_role": "owner"}]})"))});
    const QByteArray key = TestCompany::keyFor("phone-d", 77).publicKey();
    asks_ = Json::array({{{"name", "Dewi"}, {"device", "phone-d"}, {"person", "p-dewi"},
        {"key", bytes::toBase64Url(key).toStdString()}, {"roles", {"kasir"}}}});
    Json request = Json::parse(R"({"id": "req-1", "flow_id": "flow-1", "entity_type": "pos.saveProduct",
        "entity_id": "prod-9", "requester_id": "p-admin", "status": "in_progress", "current_step": 1,
        "total_steps": 1, "submitted_at": "2024-05-01T03:00:00.123Z", "created_at": "2024-05-01T03:00:00.123Z",
        "metadata": {"name": "Teh", "price": 15000}})");
    Json step = Json::parse(R"({"id": "rs-1", "request_id": "req-1", "step_id": "flow-1-s1", "step_order": 1,
        "assigned_to": "p-owner", "status": "pending", "created_at": "2024-05-01T03:00:00Z"})");
    // The order matters to the approval test, which picks the leave action by its index, 1.
    backend_->answer("approval.actions", Json::parse(R"([
        {"method": "pos.saveProduct", "label": "Harga produk", "context_fields": {"name": "Nama", "price": "Harga"}},
        {"method": "leave.approve", "label": "Cuti", "context_fields": {}}])"));
    backend_->answer("approval.inbox", Json::array({{{"request", request}, {"step", step}}}));
    backend_->answer("approval.requests", Json::array({request}));
    backend_->answer("approval.request",
        {{"request", request}, {"steps", Json::array({step})},
            {"actions", Json::array({{{"id", "ac-1"}, {"request_id", "req-1"}, {"action", "submitted"},
                            {"actor_id", "p-admin"}, {"created_at", createdAt}}})}});
    // An empty object is enough for a write to succeed; its effect on the lists comes with a later
    // poll().
    for (const char *write : {"approval.saveDelegate", "approval.deleteDelegate", "approval.certify",
             "approval.saveFlow", "approval.deleteFlow", "approval.decide", "approval.cancel", "approval.comment"})
        backend_->answer(write, Json::object());
    publish();
}

void DemoHead::poll()
{
    // seen_ counts the arrivals already handled, so each is applied once: with 3 seen and 5
    // present, indexes 3 and 4 are taken now.
    const auto &arrived = backend_->arrived();
    bool changed = false;
    for (; seen_ < arrived.size(); ++seen_) {
        const auto &arrival = arrived[seen_];
        if (arrival.command || arrival.method == "approval.decide")
            changed = apply(arrival.method.toStdString(), arrival.arguments) || changed;
    }
    if (changed) {
        // The new lists must be in place before the notice, or a screen that reloads on it would
        // read the old ones. Several writes in one poll share a single notice.
        publish();
        backend_->notify({QStringLiteral("approval")});
    }
}

// flow as the Head stores it: with an id, a code, a time and ids and numbers for its steps and rules.
Json DemoHead::storedFlow(Json flow, std::string id)
{
    // Flows and delegates draw on the same counter, so after "flow-1" and "flow-2" the next
    // delegate is "dl-3". An edit passes its id in and uses no number.
    if (id.empty())
        id = "flow-" + std::to_string(++made_);
    flow["id"] = id;
    flow["created_at"] = createdAt;
    if (!flow.contains("code"))
        flow["code"] = id;
    // The steps are a copy, so they are written back below. Ids and order follow position: the
    // second step of "flow-2" becomes "flow-2-s2" with order 2, whatever was sent.
    Json steps = flow.value("steps", Json::array());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i]["id"] = id + "-s" + std::to_string(i + 1);
        steps[i]["flow_id"] = id;
        steps[i]["step_order"] = i + 1;
    }
    flow["steps"] = steps;
    Json rules = flow.value("rules", Json::array());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        rules[i]["id"] = id + "-r" + std::to_string(i + 1);
        rules[i]["flow_id"] = id;
    }
    flow["rules"] = rules;
    return flow;
}

// Returns whether the method is one that edits the lists, even if no entry matched. The arguments
// are const, and reading a missing key that way is undefined in nlohmann JSON, so each method has
// to bring its own keys.
bool DemoHead::apply(const std::string &method, const Json &arguments)
{
    if (method == "approval.saveDelegate") {
        Json delegation = arguments["delegate"];
        delegation["id"] = "dl-" + std::to_string(++made_);
        delegation["delegator_id"] = backend_->me().toStdString();
        delegation["created_at"] = createdAt;
        delegates_.push_back(delegation);
    } else if (method == "approval.deleteDelegate") {
        eraseWhere(delegates_, "id", arguments["id"]);
    } else if (method == "approval.saveFlow") {
        // An id means an edit: the flow is replaced at its place in the list and keeps its stored
        // code. An unknown id changes no flow.
        if (arguments.contains("id")) {
            for (Json &flow : flows_) {
                if (flow["id"] == arguments["id"]) {
                    Json saved = arguments["flow"];
                    saved["code"] = flow["code"];
                    flow = storedFlow(saved, arguments["id"].get<std::string>());
                }
            }
        } else {
            flows_.push_back(storedFlow(arguments["flow"]));
        }
    } else if (method == "approval.deleteFlow") {
        eraseWhere(flows_, "id", arguments["id"]);
    } else if (method == "approval.certify") {
        // The device moves from the asks to the approvers in one step, so no published list shows
        // it in both.
        eraseWhere(asks_, "device", arguments["certificate"]["device"]);
        approvers_.push_back(arguments["certificate"]);
    } else {
        return false;
    }
    return true;
}

void DemoHead::publish()
{
    backend_->answerFromNowOn("approval.approvers", approvers_);
    backend_->answerFromNowOn("approval.flows", flows_);
    backend_->answerFromNowOn("approval.delegates", delegates_);
    backend_->answerFromNowOn("approval.asks", asks_);
}

} // namespace kuvra::testing
