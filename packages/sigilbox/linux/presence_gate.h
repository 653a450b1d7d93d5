#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kuvra::sigilbox {

struct PresenceOutcome {
    enum class Kind { Approved, Cancelled, AuthFailed, Error };
    Kind kind = Kind::Error;
    QString description;
};

// Asks the device's owner to prove they are present before a user-presence key signs.
class PresenceGate {
public:
    virtual ~PresenceGate() = default;

    // Whether the owner can be asked at all on this device. Answered at once, on the main thread.
    virtual bool available() const = 0;
    // Shows reason (possibly empty) and waits for the owner. Started on the main thread.
    virtual QCoro::Task<PresenceOutcome> confirm(QString reason) = 0;
};

} // namespace kuvra::sigilbox
