/*
 * Plays the far side of the approval backend in memory, with scripted answers and the test
 * company's keys. Calls and commands meet in arrive, which logs them, takes the next answer and
 * waits on a stream until that answer is settled as a result or a failure. Signing goes another
 * way: approvalSigner checks that the device has both a key store and a certificate, then hands
 * out a signer that shares the key store's state. Prompts, refusals and removed keys therefore
 * show through signers that already exist.
 */
#include "fake_approval_backend.h"

#include "sigilbox/device_key_errors.h"

#include <QCoreApplication>
#include <QTimer>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

// What a call ends with: its result, or its failure.
struct Outcome {
    // One of the two is set. arrive looks at failure first and reads result only when there is
    // none.
    std::optional<Json> result;
    std::optional<CallFailed> failure;
};

// Settles stream one event-loop turn later, as an answer off the network would.
void settleLater(EventStream<Outcome> stream, Outcome outcome)
{
    // The lambda holds its own copies, so it can run after the caller has returned. This relies on
    // copies of a stream feeding the same reader, and on a running event loop, without which the
    // timer never fires.
    QTimer::singleShot(
        0, QCoreApplication::instance(), [stream, outcome]() mutable { stream.push(outcome); });
}

// Signs with the key found in the shared state at the moment of signing, not one fixed at
// creation, so a key removed in between is noticed.
class PromptedSigner final : public DeviceSigner {
public:
    PromptedSigner(std::shared_ptr<FakeApprovalKeys::State> state, QString deviceId, QByteArray publicKey,
        ApprovalKeyStore::ReasonFor reasonFor)
        : state_(std::move(state)), deviceId_(std::move(deviceId)), publicKey_(std::move(publicKey)),
          reasonFor_(std::move(reasonFor))
    {}

    QString deviceId() const override { return deviceId_; }
    QByteArray publicKey() const override { return publicKey_; }

    QCoro::Task<QByteArray> sign(QByteArray message) override
    {
        // Keeps the state, and the key inside it, alive while the signature is awaited, even if
        // this signer is gone by then.
        const auto state = state_;
        // Recorded before the checks, so a prompt is also listed when the key turns out to be
        // missing.
        state->prompts.append(reasonFor_(message));
        const auto key = state->keys.find(deviceId_);
        // A key for the right device but with another public key counts as no key. This check
        // comes before presence, so a missing key is reported as unavailable even while presence
        // is refused.
        if (key == state->keys.end() || key->second.publicKey() != publicKey_)
            throw DeviceKeyUnavailable("No approval key for " + deviceId_.toStdString());
        if (state->presenceRefused)
            throw DeviceKeyCancelled("The user cancelled");
        auto signing = key->second.sign(std::move(message));
        co_return co_await signing;
    }

private:
    std::shared_ptr<FakeApprovalKeys::State> state_;
    QString deviceId_;
    QByteArray publicKey_;
    ApprovalKeyStore::ReasonFor reasonFor_;
};

// Matches on the device id; devices other than the two approvers' get nothing.
std::optional<ApprovalCertificate> approvalOf(const TestCompany &company, const QString &deviceId)
{
    for (const TestApprover *approver : {&company.ownerApprover, &company.adminApprover}) {
        if (approver->certificate.device == deviceId)
            return approver->certificate;
    }
    return std::nullopt;
}

} // namespace

struct DeferredAnswer::State {
    EventStream<Outcome> stream;
    // Set by arrive when a call takes this answer, so a test can wait for the call before settling
    // it.
    bool asked = false;
};

void DeferredAnswer::resolve(nlohmann::json result) { settleLater(state->stream, {std::move(result), {}}); }

void DeferredAnswer::fail(std::string code, std::string message)
{
    settleLater(state->stream, {{}, CallFailed(std::move(code), std::move(message))});
}

bool DeferredAnswer::asked() const { return state->asked; }

FakeApprovalKeys::FakeApprovalKeys(const TestCompany &company) : state_(std::make_shared<State>())
{
    for (const TestApprover *approver : {&company.ownerApprover, &company.adminApprover})
        state_->keys.emplace(approver->certificate.device, approver->key);
}

// Generates nothing: it returns the public key already held for the device, and nothing for an
// unknown device or after remove.
QCoro::Task<std::optional<QByteArray>> FakeApprovalKeys::create(QString deviceId)
{
    const auto key = state_->keys.find(deviceId);
    co_return key == state_->keys.end() ? std::nullopt : std::optional(key->second.publicKey());
}

QCoro::Task<void> FakeApprovalKeys::remove(QString deviceId)
{
    state_->keys.erase(deviceId);
    co_return;
}

// Does not look the key up, so a missing or different key shows only when the signer is used.
std::shared_ptr<DeviceSigner> FakeApprovalKeys::signer(
    const QString &deviceId, const QByteArray &publicKey, ReasonFor reasonFor)
{
    return std::make_shared<PromptedSigner>(state_, deviceId, publicKey, std::move(reasonFor));
}

// Without the keyStore option keys_ stays null: approvalKeys() then returns null, and keys() must
// not be called.
FakeApprovalBackend::FakeApprovalBackend(
    const TestCompany &company, const TestDevice &device, Options options)
    : enrolment_(device.chain, company.anchor, company.secret, {QStringLiteral("127.0.0.1:7474")},
        std::nullopt, options.certificate ? approvalOf(company, device.id()) : std::nullopt),
      keys_(options.keyStore ? std::make_shared<FakeApprovalKeys>(company) : nullptr)
{}

void FakeApprovalBackend::answer(const QString &method, nlohmann::json result)
{
    answers_[method].push_back({std::move(result)});
}

void FakeApprovalBackend::answerFromNowOn(const QString &method, nlohmann::json result)
{
    // Only scripted answers are cleared. Deferred ones are kept apart and still go first.
    auto &answers = answers_[method];
    answers.clear();
    answers.push_back({std::move(result)});
}

void FakeApprovalBackend::fail(const QString &method, std::string code, std::string message)
{
    answers_[method].push_back({CallFailed(std::move(code), std::move(message))});
}

DeferredAnswer FakeApprovalBackend::defer(const QString &method)
{
    DeferredAnswer deferred{std::make_shared<DeferredAnswer::State>()};
    // The queued copy and the returned one share a State, which is how settling the test's copy
    // reaches the waiting call.
    deferred_[method].push_back(deferred);
    return deferred;
}

QStringList FakeApprovalBackend::methods() const
{
    QStringList methods;
    for (const Arrival &arrival : arrived_)
        methods.append((arrival.command ? QStringLiteral("!") : QString()) + arrival.method);
    return methods;
}

// Deferred answers go first, then scripted ones. With A and B scripted, the first call gets A and
// drops it, and later calls get B, which stays as the last. If C is then added, the next call
// drops the used B and gets C.
FakeApprovalBackend::Answer FakeApprovalBackend::take(const QString &method)
{
    if (auto waiting = deferred_.find(method); waiting != deferred_.end() && !waiting->second.empty()) {
        DeferredAnswer next = waiting->second.front();
        waiting->second.pop_front();
        return next;
    }
    auto queue = answers_.find(method);
    if (queue == answers_.end() || queue->second.empty())
        return CallFailed("failed", "No answer scripted for " + method.toStdString());
    auto &answers = queue->second;
    // Removes a last answer that has already served, once a newer one stands behind it. An unused
    // answer is never skipped.
    while (answers.size() > 1 && answers.front().used)
        answers.pop_front();
    Scripted &next = answers.front();
    next.used = true;
    // Copied before the pop below, which would leave next dangling.
    Answer answer = next.answer;
    if (answers.size() > 1)
        answers.pop_front();
    return answer;
}

QCoro::Task<nlohmann::json> FakeApprovalBackend::call(QString method, nlohmann::json arguments)
{
    return arrive(false, std::move(method), std::move(arguments));
}

QCoro::Task<nlohmann::json> FakeApprovalBackend::command(QString method, nlohmann::json arguments)
{
    return arrive(true, std::move(method), std::move(arguments));
}

QCoro::Task<nlohmann::json> FakeApprovalBackend::arrive(
    bool command, QString method, nlohmann::json arguments)
{
    // Logged before an answer is looked up, so a method with nothing scripted still shows up in
    // arrived().
    arrived_.push_back({command, method, arguments});
    const Answer answer = take(method);
    // A fresh stream for each call keeps overlapping calls from taking each other's outcomes; a
    // deferred answer brings its own instead.
    EventStream<Outcome> stream;
    if (const auto *deferred = std::get_if<DeferredAnswer>(&answer)) {
        deferred->state->asked = true;
        stream = deferred->state->stream;
    } else if (const auto *result = std::get_if<Json>(&answer)) {
        settleLater(stream, {*result, {}});
    } else {
        settleLater(stream, {{}, std::get<CallFailed>(answer)});
    }
    auto settled = stream.next();
    const std::optional<Outcome> outcome = co_await settled;
    if (outcome->failure)
        throw *outcome->failure;
    co_return *outcome->result;
}

TopicChanges FakeApprovalBackend::changes()
{
    return TopicChanges(notices_.listen(), QStringLiteral("approval"));
}

// Both sign and certify pass through here. They are coroutines, so this error reaches whoever
// awaits their task, not the line that makes the call.
std::shared_ptr<DeviceSigner> FakeApprovalBackend::approvalSigner(const QString &prompt) const
{
    if (!keys_ || !enrolment_.approval())
        throw StateError("This phone holds no approval key");
    // The prompt is fixed here, so the signer shows it whatever the message is.
    return keys_->signer(
        deviceId(), enrolment_.approval()->key, [prompt](const QByteArray &) { return prompt; });
}

QCoro::Task<SignedDecision> FakeApprovalBackend::sign(ApprovalDecision decision, QString prompt)
{
    // The local holds the signer for as long as the signature is awaited, since decision.sign is
    // only given a reference.
    const std::shared_ptr<DeviceSigner> signer = approvalSigner(prompt);
    auto signing = decision.sign(*signer, deviceId());
    co_return co_await signing;
}

QCoro::Task<ApprovalCertificate> FakeApprovalBackend::certify(ApprovalCertificate certificate, QString prompt)
{
    const std::shared_ptr<DeviceSigner> signer = approvalSigner(prompt);
    auto signing = certificate.signedBy(*signer);
    co_return co_await signing;
}

// The person on the device certificate wins, then the one on the approval certificate, then the
// device id. Making the backend without its certificate can therefore change the answer for a
// device that names no person.
QString FakeApprovalBackend::me() const
{
    if (const auto &person = enrolment_.certificate().person)
        return *person;
    if (enrolment_.approval())
        return enrolment_.approval()->person;
    return deviceId();
}

QString FakeApprovalBackend::deviceId() const { return enrolment_.certificate().device; }

QString FakeApprovalBackend::companyId() const { return enrolment_.anchor().company; }

// Only the role on the device certificate counts; holding an approval certificate is not enough.
bool FakeApprovalBackend::canConfigure() const { return enrolment_.certificate().role == DeviceRole::owner; }

} // namespace kuvra::testing
