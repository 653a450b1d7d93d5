/*
 * Answers the Head page's management calls from JSON state held in memory, which the constructor
 * fills and a test may change between calls. Calls come in through answer, which logs those it
 * takes, lets a hold or a waiting refusal go first, and then passes them to head or update. Those
 * two read and change status, devices and updates, so a later status call shows what an earlier
 * command did. Approvals are checked against approverKey before they touch that state.
 */
#include "head/head_admin.h"

#include "head/enrolment_responder.h"

#include "sync/bytes.h"
#include "sync/canonical_json.h"
#include "sync/crypto_util.h"

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

} // namespace

HeadAdmin::HeadAdmin(const TestCompany &company) : approverKey(company.ownerApprover.certificate.key)
{
    status = {
        {"company", "Toko Test"},
        {"hq", true},
        {"branches", Json::array({{{"id", "b1"}, {"name", "Bandung"}}, {{"id", "b2"}, {"name", "Cirebon"}}})},
        {"checks", {{"runsAsRoot", false}, {"dataEncrypted", true}, {"vaultSealed", true}}},
        {"pending", Json::array()},
        {"backup", Json::object()},
    };
    devices = Json::array({
        {{"id", company.owner.id().toStdString()}, {"role", "owner"}, {"revoked", false},
         {"lastSeen", "2025-03-07T14:05:09.120Z"}},
        {{"id", company.admin.id().toStdString()}, {"role", "admin"}, {"revoked", false}},
        {{"id", company.staff.id().toStdString()}, {"role", "staff"}, {"revoked", false}},
    });
    // The quiet hours are in whole minutes, so 120 to 300 runs from 02:00 to 05:00 and the offset
    // 420 is seven hours. There is no "release" key, so update.installNow and update.refuse are
    // turned down until a test adds one.
    updates = {
        {"available", true},
        {"version", "2.3.0"},
        {"canInstall", true},
        {"ownerCanApprove", true},
        {"automatic", false},
        {"paused", false},
        {"quiet", {{"from", 120}, {"to", 300}, {"offset", 420}}},
        {"automaticToSign", {{"company", company.company.toStdString()}, {"automatic", true}, {"nonce", "a1"}}},
    };
    terms = {{"company", "# Syarat layanan\n\nPerusahaan menyetujui **syarat** ini."},
             {"person", "# User terms\n\nRead them."}};

    // The codes a real Head would hand out for the test company, never redeemed here.
    EnrolmentResponder responder(company);
    responder.grant.addrs = {QStringLiteral("127.0.0.1:7475")};
    // codeText writes the code for what grant holds at that moment, so the role is set before each
    // call.
    responder.grant.role = DeviceRole::staff;
    tillCode_ = responder.codeText();
    responder.grant.role = DeviceRole::head;
    headCode_ = responder.codeText();
}

// Keyed by name, so a second refusal set before the first was used replaces it.
void HeadAdmin::refuseNext(const std::string &name, const std::string &code, const std::string &message)
{
    refusals_[name] = {code, message};
}

std::size_t HeadAdmin::count(const QString &name) const
{
    return std::size_t(std::count_if(received.begin(), received.end(),
                                     [&](const ReceivedCall &call) { return call.name == name; }));
}

std::vector<Json> HeadAdmin::argumentsOf(const QString &name) const
{
    std::vector<Json> found;
    for (const ReceivedCall &call : received) {
        if (call.name == name)
            found.push_back(call.arguments);
    }
    return found;
}

std::optional<CallAnswer> HeadAdmin::answer(const ReceivedCall &call)
{
    const bool mine = call.name.startsWith(QLatin1String("head.")) || call.name.startsWith(QLatin1String("update."));
    // "head.info" and "head.secret" belong to the link, not to the page.
    if (!mine || call.name == QLatin1String("head.info") || call.name == QLatin1String("head.secret"))
        return std::nullopt;
    // Logged before the outcome is decided, so count and argumentsOf include held and refused
    // calls. Calls turned away above leave no trace here.
    received.push_back(call);
    // A hold comes before a refusal, so a held call leaves the refusal from refuseNext waiting for
    // a later call. The copy in held has the id that is needed to answer it afterwards.
    if (holding.contains(call.name)) {
        held.push_back(call);
        return CallAnswer::none();
    }
    if (const auto found = refusals_.find(call.name.toStdString()); found != refusals_.end()) {
        // Copied out of the map first, because the erase destroys the entry that found points at.
        // Erasing makes the refusal good for one call.
        const auto [code, message] = found->second;
        refusals_.erase(found);
        return CallAnswer::withError(code, message);
    }
    return call.name.startsWith(QLatin1String("head.")) ? head(call) : update(call);
}

CallAnswer HeadAdmin::head(const ReceivedCall &call)
{
    const Json &a = call.arguments;
    if (call.name == "head.status")
        return CallAnswer::withResult(status);
    if (call.name == "head.devices")
        return CallAnswer::withResult(devices);
    if (call.name == "head.enrolOffer") {
        const std::string kind = a.value("kind", "");
        if (kind != "till" && kind != "head")
            return CallAnswer::withError("invalid", "An offer is for a till or a head");
        return CallAnswer::withResult({{"code", (kind == "head" ? headCode_ : tillCode_).toStdString()}});
    }
    if (call.name == "head.revokeDevice") {
        // A revoked device stays in the list with its flag set. An id that matches no entry
        // changes nothing and still gets the empty result.
        for (Json &device : devices) {
            if (device.at("id") == a.value("device", Json()))
                device["revoked"] = true;
        }
        return CallAnswer::withResult(Json::object());
    }
    if (call.name == "head.backupNow") {
        // A backup that was not written is a result with written false, not an error, and the last
        // time in status stays as it was.
        if (backupWritten)
            status["backup"]["last"] = "2025-03-08T02:00:41Z";
        return CallAnswer::withResult({{"written", backupWritten}});
    }
    if (call.name == "head.setRelay") {
        if (!a.contains("url") || !a.at("url").is_string())
            return CallAnswer::withError("invalid", "The relay is a text");
        if (a.at("url").get<std::string>().empty())
            status.erase("relay");
        else
            status["relay"] = a.at("url");
        return CallAnswer::withResult(Json::object());
    }
    if (call.name == "head.announceMove") {
        status["moving"] = {{"since", "2025-03-08T02:00:00Z"}};
        return CallAnswer::withResult(Json::object());
    }
    if (call.name == "head.nextSecret" || call.name == "head.endSecret" || call.name == "head.rootJob")
        return CallAnswer::withResult({{"pending", true}});
    return CallAnswer::withError("unknown", "No such call");
}

// The signed message is the label followed directly by the canonical form of body, so a signature
// made for approve does not hold for automatic. A missing field or a wrong type throws inside the
// try and counts as not holding.
bool HeadAdmin::approvalHolds(const Json &arguments, const char *label) const
{
    try {
        const QByteArray signature = bytes::fromBase64Url(arguments.at("sig").get<std::string>());
        const QByteArray message = QByteArray(label) + canonicalJsonBytes(arguments.at("body"));
        return signature.size() == 64 && verifyP256(approverKey, message, signature);
    } catch (const std::exception &) {
        return false;
    }
}

CallAnswer HeadAdmin::update(const ReceivedCall &call)
{
    const Json &a = call.arguments;
    // Points into updates and is null while no release object is there. It must not be used once
    // the refuse branch has erased the release.
    Json *release = updates.contains("release") && updates.at("release").is_object() ? &updates["release"] : nullptr;
    if (call.name == "update.status")
        return CallAnswer::withResult(updates);
    if (call.name == "update.terms") {
        const auto found = terms.find(a.value("document", ""));
        if (found == terms.end())
            return CallAnswer::withError("invalid", "No such terms");
        return CallAnswer::withResult({{"text", found->second}});
    }
    if (call.name == "update.check")
        return CallAnswer::withResult(Json::object());
    if (call.name == "update.approve") {
        if (!approvalHolds(a, "kuvra-update-v1 approve"))
            return CallAnswer::withError("forbidden", "The approval does not hold");
        // With no release there, a valid approval gets the empty result and changes nothing.
        if (release) {
            (*release)["approved"] = true;
            release->erase("toSign");
        }
        return CallAnswer::withResult(Json::object());
    }
    if (call.name == "update.installNow" || call.name == "update.refuse") {
        if (!release || a.value("release", Json()) != release->value("id", Json()))
            return CallAnswer::withError("invalid", "No such release");
        if (call.name == "update.refuse")
            updates.erase("release");
        return CallAnswer::withResult(Json::object());
    }
    if (call.name == "update.pause") {
        updates["paused"] = a.value("on", false);
        return CallAnswer::withResult(Json::object());
    }
    if (call.name == "update.setAutomatic") {
        // Only switching on needs the owner's signature; switching off, or leaving out "on", goes
        // through without one.
        const bool on = a.value("on", false);
        if (on && !approvalHolds(a, "kuvra-update-v1 automatic"))
            return CallAnswer::withError("forbidden", "The switch does not hold");
        updates["automatic"] = on;
        return CallAnswer::withResult(Json::object());
    }
    if (call.name == "update.setQuietHours") {
        // The three values are checked before updates changes, so a refused call leaves the old
        // hours in place.
        for (const char *key : {"from", "to", "offset"}) {
            if (!a.contains(key) || !a.at(key).is_number_integer())
                return CallAnswer::withError("invalid", "Quiet hours are whole minutes");
        }
        updates["quiet"] = a;
        return CallAnswer::withResult(Json::object());
    }
    return CallAnswer::withError("unknown", "No such call");
}

} // namespace kuvra::testing
