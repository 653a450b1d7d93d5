#pragma once

#include "password_check.h"
#include "presence_gate.h"

#include <memory>

namespace kuvra::sigilbox {

// Presence as the account password: a prompt shows the reason, and the password is checked off
// the main thread. A wrong password may be tried again, three tries in all.
class PasswordPresenceGate final : public PresenceGate {
public:
    explicit PasswordPresenceGate(std::shared_ptr<const PasswordCheck> check);

    bool available() const override;
    QCoro::Task<PresenceOutcome> confirm(QString reason) override;

private:
    std::shared_ptr<const PasswordCheck> check_;
};

} // namespace kuvra::sigilbox
