/*
 * Turns messages from the console's web page into approval decisions and answers them by running a
 * script in that page. A message is dropped unless the console is showing, then parsed, then
 * refused if another decision is open. Otherwise the busy flag is held while the pending request
 * is read, confirmed by the user, signed and sent, strictly in that order, so nothing is signed
 * without a confirmation and nothing is sent unsigned. Expected failures along the way become
 * refusal objects with a code, which travel back to the page the same way as a success.
 */
#include "signing_bridge.h"

#include "approval/timestamp.h"

#include "sync/errors.h"

#include <QRegularExpression>

namespace kuvra {
namespace {

constexpr qsizetype maxComment = 2000;

// The type is tested first because get<std::string> throws on other types: the number 7 is simply
// invalid. "req:42-a" matches, while an empty string or "a b" does not.
bool validId(const nlohmann::json &value)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._:-]{1,128}$"));
    return value.is_string() && pattern.match(QString::fromStdString(value.get<std::string>())).hasMatch();
}

std::optional<nlohmann::json> decoded(const QString &message)
{
    // The false argument turns parse exceptions off, so bad text comes back as a discarded value
    // and both callers can treat it as a plain empty result.
    nlohmann::json value = nlohmann::json::parse(message.toStdString(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QString separatorsEscaped(const std::string &json)
{
    // JSON allows U+2028 and U+2029 raw inside strings, but older JavaScript engines read them as
    // line ends, which would break the reply script in the middle of a literal.
    QString text = QString::fromStdString(json);
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return text;
}

} // namespace

BridgeAsk BridgeAsk::parse(const QString &message)
{
    const std::optional<nlohmann::json> value = decoded(message);
    if (!value)
        throw FormatError("Not JSON");
    // The order matters: is_object and contains come before each index, since indexing a const
    // object with a missing key is undefined. A missing "type" reads as null, which differs from
    // "decide" and so is refused.
    if (!value->is_object() || !value->contains("id") || !validId((*value)["id"])
        || value->value("type", nlohmann::json()) != "decide" || !value->contains("request")
        || !validId((*value)["request"]) || !value->contains("input") || !(*value)["input"].is_object())
        throw FormatError("Not an ask Kuvra takes");
    const nlohmann::json &input = (*value)["input"];
    BridgeAsk ask;
    ask.id = QString::fromStdString((*value)["id"].get<std::string>());
    ask.request = QString::fromStdString((*value)["request"].get<std::string>());
    // A missing action becomes null and ends in the last branch. Delegation is a known action that
    // gets its own message, because the console cannot ask for it here.
    const nlohmann::json action = input.value("action", nlohmann::json());
    if (action == "approved")
        ask.action = ApprovalActionType::approved;
    else if (action == "rejected")
        ask.action = ApprovalActionType::rejected;
    else if (action == "delegated")
        throw FormatError("Delegate from Kuvra's own approvals");
    else
        throw FormatError("Approve or reject");
    // The length is measured after trimming, in UTF-16 units, so 2000 characters with spaces
    // around them pass and 2001 do not. A blank comment, or one that is not a string, leaves
    // comments unset without refusing the ask.
    const nlohmann::json comments = input.value("comments", nlohmann::json());
    if (comments.is_string()) {
        const QString trimmed = QString::fromStdString(comments.get<std::string>()).trimmed();
        if (trimmed.size() > maxComment)
            throw FormatError("The comment is too long");
        if (!trimmed.isEmpty())
            ask.comments = trimmed;
    }
    return ask;
}

std::optional<QString> BridgeAsk::idOf(const QString &message)
{
    // Looks at nothing but the id, so an ask with a good id and a bad action can still be told it
    // was invalid. With no valid id there is nobody to address and receive stays silent.
    const std::optional<nlohmann::json> value = decoded(message);
    if (!value || !value->is_object() || !value->contains("id") || !validId((*value)["id"]))
        return std::nullopt;
    return QString::fromStdString((*value)["id"].get<std::string>());
}

nlohmann::ordered_json bridgeRefused(const QString &code, const std::optional<QString> &message)
{
    // The ordered type keeps the keys in the order they are set here.
    nlohmann::ordered_json refusal;
    refusal["ok"] = false;
    refusal["code"] = code.toStdString();
    if (message)
        refusal["message"] = message->toStdString();
    return refusal;
}

QString replyScript(const QString &id, const nlohmann::ordered_json &result)
{
    // The guard makes the script do nothing on a page that has not defined the function. Dumping
    // the id as JSON quotes and escapes it: id a1 with a bare cancelled refusal gives
    // window.kuvraShellReply && window.kuvraShellReply("a1", {"ok":false,"code":"cancelled"});
    return QStringLiteral("window.kuvraShellReply && window.kuvraShellReply(")
           + separatorsEscaped(nlohmann::json(id.toStdString()).dump()) + QStringLiteral(", ")
           + separatorsEscaped(result.dump()) + QStringLiteral(");");
}

SigningBridge::SigningBridge(std::shared_ptr<PhoneApprovalBackend> backend, Confirm confirm,
                             ShowsConsole showsConsole, Run run, Clock *clock)
    : backend_(std::move(backend)), confirm_(std::move(confirm)), showsConsole_(std::move(showsConsole)),
      run_(std::move(run)), clock_(clock)
{
}

void SigningBridge::answer(const QString &id, const nlohmann::ordered_json &result)
{
    // A reply that cannot be run is dropped, so a failing web view does not turn a finished
    // decision into an error in receive.
    try {
        run_(replyScript(id, result));
    } catch (...) {
    }
}

QCoro::Task<void> SigningBridge::receive(QString message)
{
    // Keeps the bridge alive across the waits below, even if its owner lets go meanwhile. The
    // bridge must therefore be owned by a shared_ptr.
    const std::shared_ptr<SigningBridge> self = shared_from_this();
    if (!co_await showsConsole_())
        co_return;
    std::optional<BridgeAsk> ask;
    try {
        ask = BridgeAsk::parse(message);
    } catch (const FormatError &error) {
        if (const std::optional<QString> id = BridgeAsk::idOf(message))
            answer(*id, bridgeRefused(QStringLiteral("invalid"), QString::fromStdString(error.message())));
        co_return;
    }
    // Nothing is awaited between this test and setting the flag, so two messages on the same
    // thread cannot both get through.
    if (busy_) {
        answer(ask->id, bridgeRefused(QStringLiteral("busy"), QStringLiteral("Another decision is open")));
        co_return;
    }
    busy_ = true;
    try {
        const nlohmann::ordered_json result = co_await decide(*ask);
        // Asked again because the view may have moved to another page while the user was deciding.
        // The decision stands in that case, but its result is not told to the new page.
        if (co_await showsConsole_())
            answer(ask->id, result);
    } catch (...) {
        // Without this an escaping exception would leave every later ask answered as busy.
        busy_ = false;
        throw;
    }
    busy_ = false;
}

QCoro::Task<nlohmann::ordered_json> SigningBridge::decide(BridgeAsk ask)
{
    // A local copy, so that setBackend during one of the waits cannot switch backends between
    // reading, signing and sending.
    const std::shared_ptr<PhoneApprovalBackend> backend = backend_;
    if (!backend || !backend->holdsApprovalKey())
        co_return bridgeRefused(QStringLiteral("forbidden"), QStringLiteral("This phone holds no approval key"));

    std::optional<approvals::PendingDecision> pending;
    try {
        pending = co_await approvals::PendingDecision::read(backend, ask.request);
    } catch (const CallFailed &failure) {
        co_return bridgeRefused(QString::fromStdString(failure.code()), QString::fromStdString(failure.message()));
    } catch (const std::exception &failure) {
        co_return bridgeRefused(QStringLiteral("failed"), QString::fromUtf8(failure.what()));
    }

    // An empty result means no decision was made. An exception from the confirmation is not caught
    // here: it passes through receive, which clears the busy flag.
    const std::optional<approvals::DecisionResult> chosen = co_await confirm_(*pending, ask);
    if (!chosen)
        co_return bridgeRefused(QStringLiteral("cancelled"));

    std::optional<SignedDecision> signed_;
    // The decision is stamped with the time after the confirmation, not the time of the ask. Any
    // failure to build or sign it counts as cancelled, and at this point nothing has been sent.
    try {
        const ApprovalDecision decision =
            pending->decision(*chosen, backend->me(), Timestamp(std::chrono::milliseconds(clock_->nowMs())));
        signed_ = co_await backend->sign(decision, pending->reason(chosen->action));
    } catch (...) {
        co_return bridgeRefused(QStringLiteral("cancelled"));
    }

    nlohmann::json arguments = nlohmann::json::object();
    arguments["decision"] = signed_->toJson();
    // A CallFailed keeps its own code and message for the console, while other exceptions are
    // reported under the general code "failed".
    try {
        co_await backend->call(QStringLiteral("approval.decide"), std::move(arguments));
    } catch (const CallFailed &failure) {
        co_return bridgeRefused(QString::fromStdString(failure.code()), QString::fromStdString(failure.message()));
    } catch (const std::exception &failure) {
        co_return bridgeRefused(QStringLiteral("failed"), QString::fromUtf8(failure.what()));
    }
    nlohmann::ordered_json ok;
    ok["ok"] = true;
    co_return ok;
}

} // namespace kuvra
