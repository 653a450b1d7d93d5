#pragma once

#include "presence_gate.h"

#include <QByteArray>

namespace kuvra::sigilbox {

// Checks the account password of the user running the app.
class PasswordCheck {
public:
    virtual ~PasswordCheck() = default;

    virtual bool available() const = 0;
    // Runs on a worker thread and may take seconds. Approved, AuthFailed for a wrong password,
    // Error when the check itself could not be made.
    virtual PresenceOutcome check(const QByteArray &password) const = 0;
};

} // namespace kuvra::sigilbox
