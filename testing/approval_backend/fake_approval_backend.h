#pragma once

#include "approvals/approval_backend.h"

#include "fixtures/test_company.h"

#include "sync/broadcast.h"
#include "sync/errors.h"
#include "sync/event_stream.h"

#include <QSet>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kuvra::testing {

// The test company's approval keys in memory. Each signature records the prompt the user would
// see; while presenceRefused is set the user cancels it (DeviceKeyCancelled). Devices without a
// fixture approval key have none (DeviceKeyUnavailable).
class FakeApprovalKeys final : public ApprovalKeyStore {
public:
    explicit FakeApprovalKeys(const TestCompany &company);

    QCoro::Task<std::optional<QByteArray>> create(QString deviceId) override;
    QCoro::Task<void> remove(QString deviceId) override;
    std::shared_ptr<DeviceSigner> signer(
        const QString &deviceId, const QByteArray &publicKey, ReasonFor reasonFor) override;

    void setPresenceRefused(bool refused) { state_->presenceRefused = refused; }
    // Every prompt shown, in order, refused ones included.
    const QStringList &prompts() const { return state_->prompts; }

    struct State {
        std::map<QString, P256SoftwareKey> keys;
        bool presenceRefused = false;
        QStringList prompts;
    };

private:
    std::shared_ptr<State> state_;
};

// A call's answer that the test gives when it chooses, so that loads can end out of order.
class DeferredAnswer {
public:
    void resolve(nlohmann::json result);
    void fail(std::string code, std::string message);
    // Whether the call it answers has arrived.
    bool asked() const;

    struct State;
    std::shared_ptr<State> state;
};

// The approval backend port over a device of the test company, with scripted answers. Every
// call and command is logged with its exact arguments; answers come one event-loop turn later,
// or when a deferred answer is settled. Change notices are sent on demand.
class FakeApprovalBackend final : public approvals::ApprovalBackend {
public:
    struct Options {
        bool keyStore = true; // the device has an approval key store
        bool certificate = true; // its enrolment holds its approval certificate, if it has one
    };

    FakeApprovalBackend(const TestCompany &company, const TestDevice &device, Options options);
    FakeApprovalBackend(const TestCompany &company, const TestDevice &device)
        : FakeApprovalBackend(company, device, Options{})
    {}

    // Answers for a method, used in order; the last one answers every later call until another
    // is added. A method without answers fails with CallFailed "failed".
    void answer(const QString &method, nlohmann::json result);
    void fail(const QString &method, std::string code, std::string message);
    // Drops the answers of method not yet given: result answers every later call, as a Head's
    // stored state does.
    void answerFromNowOn(const QString &method, nlohmann::json result);
    // The next call of method, before any answer above, waits until the test settles it.
    DeferredAnswer defer(const QString &method);

    struct Arrival {
        bool command = false;
        QString method;
        nlohmann::json arguments;
        bool operator==(const Arrival &) const = default;
    };
    const std::vector<Arrival> &arrived() const { return arrived_; }
    // The methods that arrived, in order, commands marked with a leading "!".
    QStringList methods() const;

    void notify(const QSet<QString> &topics) { notices_.publish(topics); }
    std::size_t listeners() const { return notices_.listenerCount(); }

    FakeApprovalKeys &keys() { return *keys_; }

    QCoro::Task<nlohmann::json> call(
        QString method, nlohmann::json arguments = nlohmann::json::object()) override;
    QCoro::Task<nlohmann::json> command(QString method, nlohmann::json arguments) override;
    TopicChanges changes() override;
    QCoro::Task<SignedDecision> sign(ApprovalDecision decision, QString prompt) override;
    QCoro::Task<ApprovalCertificate> certify(ApprovalCertificate certificate, QString prompt) override;
    QString me() const override;
    QString deviceId() const override;
    QString companyId() const override;
    bool canConfigure() const override;
    const DeviceEnrolment &enrolment() const override { return enrolment_; }
    ApprovalKeyStore *approvalKeys() const override { return keys_.get(); }

private:
    using Answer = std::variant<nlohmann::json, CallFailed, DeferredAnswer>;
    struct Scripted {
        Answer answer;
        bool used = false;
    };

    QCoro::Task<nlohmann::json> arrive(bool command, QString method, nlohmann::json arguments);
    Answer take(const QString &method);
    std::shared_ptr<DeviceSigner> approvalSigner(const QString &prompt) const;

    DeviceEnrolment enrolment_;
    std::shared_ptr<FakeApprovalKeys> keys_;
    std::map<QString, std::deque<Scripted>> answers_;
    std::map<QString, std::deque<DeferredAnswer>> deferred_;
    std::vector<Arrival> arrived_;
    Broadcast<QSet<QString>> notices_;
};

} // namespace kuvra::testing
