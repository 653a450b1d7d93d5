#include "password_presence_gate.h"

#include "presence_prompt.h"
#include "sync/secret_bytes.h"

#include "method_channel/off_main_thread.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace kuvra::sigilbox {
namespace {

constexpr int tries = 3;

// The password lives in one buffer that nothing copies and that is wiped when the check is done.
struct Password {
    QByteArray bytes;
    ~Password() { wipe(bytes); }
};

// True when the prompt was submitted, false when it was closed.
QCoro::Task<bool> nextStep(QPointer<PresencePrompt> prompt)
{
    SharedResult<bool> step;
    // A prompt closed or deleted is heard a turn later: those signals come while the dialog is
    // being taken down, when the coroutine must not go on to touch it.
    const auto gone = [step] { QTimer::singleShot(0, [step]() mutable { step.setValue(false); }); };
    const auto submitted =
        QObject::connect(prompt.data(), &PresencePrompt::submitted, [step]() mutable { step.setValue(true); });
    const auto finished = QObject::connect(prompt.data(), &QDialog::finished, gone);
    const auto destroyed = QObject::connect(prompt.data(), &QObject::destroyed, gone);
    const bool wasSubmitted = co_await step.wait();
    QObject::disconnect(submitted);
    QObject::disconnect(finished);
    QObject::disconnect(destroyed);
    co_return wasSubmitted && prompt;
}

} // namespace

PasswordPresenceGate::PasswordPresenceGate(std::shared_ptr<const PasswordCheck> check) : check_(std::move(check)) {}

bool PasswordPresenceGate::available() const
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && check_->available();
}

QCoro::Task<PresenceOutcome> PasswordPresenceGate::confirm(QString reason)
{
    if (!available())
        co_return PresenceOutcome{PresenceOutcome::Kind::Error, QStringLiteral("The user cannot be asked here")};
    const std::shared_ptr<const PasswordCheck> check = check_;
    QPointer<PresencePrompt> prompt = new PresencePrompt(reason, QApplication::activeWindow());
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->open();

    PresenceOutcome outcome{PresenceOutcome::Kind::Cancelled, QStringLiteral("The user cancelled")};
    for (int attempt = 1; attempt <= tries; ++attempt) {
        // Tasks are made in statements of their own: GCC 12 may destroy the temporaries of a
        // co_await expression twice.
        auto waiting = nextStep(prompt);
        if (!co_await std::move(waiting)) {
            outcome = {PresenceOutcome::Kind::Cancelled, QStringLiteral("The user cancelled")};
            break;
        }
        auto password = std::make_shared<Password>();
        password->bytes = prompt->takePassword();
        prompt->setChecking(true);
        auto checking = offMainThread<PresenceOutcome>([check, password]() { return check->check(password->bytes); });
        outcome = co_await std::move(checking);
        password.reset();
        if (!prompt)
            co_return PresenceOutcome{PresenceOutcome::Kind::Cancelled, QStringLiteral("The user cancelled")};
        prompt->setChecking(false);
        if (outcome.kind != PresenceOutcome::Kind::AuthFailed || attempt == tries)
            break;
        prompt->showWrongPassword();
    }
    if (prompt)
        prompt->close();
    co_return outcome;
}

} // namespace kuvra::sigilbox
