#include "person_calls.h"

#include "sync/canonical_json.h"
#include "sync/crypto_util.h"
#include "sync/enrolment_qr.h"
#include "sync/random_source.h"

#include <QByteArray>

#include <exception>

#include <nlohmann/json.hpp>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

const Json personTerms = {
    {"version", "1"},
    {"texts",
     {{"id", "# Ketentuan penggunaan\n\nKetentuan percobaan dari kepala toko uji. Perusahaan menyimpan absensi, cuti "
             "dan klaim Anda untuk keperluan kerja."},
      {"en", "# Terms of use\n\nTrial terms of the test Head. The company keeps your attendance, leave and claims "
             "for work."}}}};

// The back office console: it asks this device to decide on a request and shows the reply, in
// its title (for whoever drives the page) and on the page.
const char *consoleHtml = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>console</title>
<style>body{font-family:sans-serif;margin:32px;color:#1f2933}h1{font-size:22px}
.card{border:1px solid #cbd2d9;border-radius:8px;padding:16px;max-width:520px}
#reply{margin-top:12px;color:#52606d}</style></head>
<body><h1>Test Company back office</h1>
<div class="card"><b>Leave request req-1</b><p>Two days of annual leave, 9 and 10 March 2026.</p>
<p id="reply">Asking this device to decide&hellip;</p></div>
<script>
window.kuvraShellReply = function (id, result) {
  var outcome = result.ok ? 'ok' : (result.code || 'failed');
  document.title = 'reply:' + id + ':' + outcome;
  document.getElementById('reply').textContent =
      'Reply to ' + id + ': ' + outcome + (result.message ? ' (' + result.message + ')' : '');
};
KuvraShell.postMessage(JSON.stringify({id: 'ask-1', type: 'decide', request: 'req-1', input: {action: 'approved'}}));
</script></body></html>
)";

// The leave request that waits for the member's decision once the member may approve.
Json waitingRequest(bool decided)
{
    return {{"id", "req-1"},
            {"status", decided ? "approved" : "in_progress"},
            {"flow_id", "flow-1"},
            {"entity_type", "leave.request"},
            {"entity_id", "leave-9"},
            {"requester_id", "p-staff"},
            {"current_step", 1},
            {"total_steps", 1},
            {"notes", "Cuti tahunan 9 dan 10 Maret 2026"},
            {"submitted_at", "2026-03-02T03:00:00.000Z"},
            {"created_at", "2026-03-02T03:00:00.000Z"},
            {"metadata", {{"days", 2}}}};
}

Json waitingStep(bool decided)
{
    return {{"id", "rs-1"},         {"request_id", "req-1"},
            {"step_id", "st-rs-1"}, {"step_order", 1},
            {"assigned_to", "p-new"}, {"status", decided ? "approved" : "pending"},
            {"created_at", "2026-03-02T03:00:00Z"}};
}

// A member of an object; null for anything else.
Json member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? Json(nullptr) : *found;
}

QByteArray fromText(const Json &value)
{
    return value.is_string() ? QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>()),
                                                      QByteArray::Base64UrlEncoding)
                             : QByteArray();
}

} // namespace

PersonCalls::PersonCalls(const TestCompany &company) : company_(company), member_(company)
{
    member_.grant.role = DeviceRole::member;
    member_.grant.token = RandomSource::secure().bytes(32);
}

void PersonCalls::listen(quint16 sessionPort)
{
    member_.grant.addrs = {QStringLiteral("127.0.0.1:%1").arg(member_.listen())};
    if (sessionPort != EnrolmentQr::defaultSessionPort)
        member_.grant.sessionPort = sessionPort;
    else
        member_.grant.sessionPort.reset();
}

CallAnswer PersonCalls::answer(const ReceivedCall &call)
{
    const QString &name = call.name;
    if (name == QLatin1String("head.info")) {
        // The link itself asks with no arguments, for the company secret's generation.
        if (call.arguments.empty())
            return CallAnswer::withResult({{"secret", 0}});
        return CallAnswer::withResult({{"name", "Test Company"},
                                       {"services", {"attendance", "announcements", "leave", "expense", "people", "pos"}},
                                       {"backOffice", true}});
    }
    if (name == QLatin1String("terms.status"))
        return CallAnswer::withResult({{"needs", termsAccepted_ ? Json::array() : Json::array({"person"})}});
    if (name == QLatin1String("terms.current"))
        return CallAnswer::withResult({{"person", personTerms}});
    if (name == QLatin1String("terms.accept")) {
        termsAccepted_ = true;
        return CallAnswer::withResult(Json::object());
    }
    if (name == QLatin1String("notices.since"))
        return CallAnswer::withResult({{"latest", 0}});
    if (name.startsWith(QLatin1String("push.")))
        return CallAnswer::withResult(Json::object());
    if (name == QLatin1String("attendance.me"))
        return CallAnswer::withResult({{"punches", Json::array()}, {"in", false}, {"policy", Json::object()}});
    if (name == QLatin1String("announcements.unread"))
        return CallAnswer::withResult(2);
    if (name == QLatin1String("console.fetch")) {
        if (member(call.arguments, "path") != "/head/")
            return CallAnswer::withError("unknown", "No such page");
        return CallAnswer::withResult({{"status", 200},
                                       {"headers", {{"content-type", "text/html; charset=utf-8"}}},
                                       {"body", QByteArray(consoleHtml).toBase64().toStdString()}});
    }
    if (name == QLatin1String("approval.askToApprove")) {
        // Granted at once: the member's approval key, certified by the company root.
        const Json key = member(call.arguments, "key");
        const Json device = member(call.arguments, "name");
        if (!device.is_string() || device.get<std::string>().empty() || fromText(key).size() != 65)
            return CallAnswer::withError("invalid", "An approval key and the device are needed");
        ApprovalCertificate certificate;
        certificate.company = company_.company;
        certificate.person = QStringLiteral("p-new");
        certificate.device = QString::fromStdString(device.get<std::string>());
        certificate.name = QStringLiteral("New Member");
        certificate.roles = {QStringLiteral("approver")};
        certificate.key = fromText(key);
        certificate.issuer = QStringLiteral("root");
        certificate.issued = TestCompany::issuedAt;
        approver_ = TestCompany::signedWith(certificate, company_.rootKey);
        return CallAnswer::withResult(Json::object());
    }
    if (name == QLatin1String("approval.myCertificate"))
        return CallAnswer::withResult(approver_ ? approver_->toJson() : Json(nullptr));
    // One leave request waits for the member once the member may approve, until it is decided.
    if (name == QLatin1String("approval.request")) {
        if (!approver_ || member(call.arguments, "id") != "req-1")
            return CallAnswer::withError("unknown", "No such request");
        return CallAnswer::withResult({{"request", waitingRequest(decided_)},
                                       {"steps", Json::array({waitingStep(decided_)})},
                                       {"actions", Json::array()}});
    }
    if (name == QLatin1String("approval.inbox") && approver_ && !decided_)
        return CallAnswer::withResult(
            Json::array({{{"request", waitingRequest(false)}, {"step", waitingStep(false)}}}));
    if (name == QLatin1String("approval.actions"))
        return CallAnswer::withResult(
            Json::array({{{"method", "leave.request"}, {"label", "Cuti tahunan"}, {"context_fields", Json::object()}}}));
    if (name == QLatin1String("approval.decide")) {
        // Taken only when signed with the member's certified approval key.
        const Json signedDecision = member(call.arguments, "decision");
        const Json decision = member(signedDecision, "decision");
        if (!approver_ || decided_)
            return CallAnswer::withError("forbidden", "Nothing waits for this decision");
        bool verified = false;
        try {
            verified = decision.is_object()
                       && verifyP256(approver_->key,
                                     QByteArrayLiteral("kuvra-approval-v1 decision") + canonicalJsonBytes(decision),
                                     fromText(member(signedDecision, "sig")));
        } catch (const std::exception &) {
            verified = false; // a decision canonical JSON cannot write
        }
        if (!verified)
            return CallAnswer::withError("invalid", "The decision's signature does not verify");
        if (member(decision, "request") != "req-1" || member(decision, "step") != "rs-1")
            return CallAnswer::withError("invalid", "Not the waiting step");
        decided_ = true;
        return CallAnswer::withResult(Json::object());
    }
    for (const char *list : {"approval.inbox", "approval.requests", "approval.flows", "approval.approvers",
                             "approval.delegates", "approval.asks"}) {
        if (name == QLatin1String(list))
            return CallAnswer::withResult(Json::array());
    }
    return CallAnswer::withResult({{"m", name.toStdString()}, {"a", call.arguments}});
}

} // namespace kuvra::testing
