#pragma once

#include "head_link/device_enrolment.h"

#include "sync/broadcast.h"
#include "sync/clock.h"
#include "sync/errors.h"
#include "sync/random_source.h"
#include "sync/topic_changes.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kuvra {

class CallClient;
class HeadLink;

// A call or a connection asked for while the person link waits out its back-off: no Head was
// asked. Screens word it as any other Head that cannot be reached.
KUVRA_DECLARE_ERROR(LinkBackingOff)

struct ShellLinkOptions {
    // Runs the retry timer and the calls' time-outs.
    Clock *clock = &Clock::system();
    RandomSource *random = &RandomSource::secure();
};

// The person-mode connection to the Head that every screen shares. It connects on first use,
// lets every caller that comes while a connection is being made wait for that same attempt,
// tries again every 15 seconds after a failure or a loss, forwards the Head's change notices,
// backs off before reopening after a loss that came while a call was out or after a refused
// session (so a Head that drops the session on some call is not redialled in a loop),
// keeps the relay-token wallet topped up and takes a newer company secret when the Head has
// one. Its announcements are delivered from the event loop, never from inside a call into it.
class ShellLink {
public:
    using EnrolmentCallback = std::function<void(DeviceEnrolment)>;

    static constexpr std::chrono::seconds retryDelay{15};
    // After a loss during a call or a refused session, no connection attempt starts before the
    // back-off has passed: first this long, doubling on each such loss up to the ceiling. Calls
    // and connections asked for meanwhile fail at once with LinkBackingOff, and the retry timer
    // reopens the link when it has passed. A call that succeeds on a session older than the back-off ends it.
    static constexpr std::chrono::seconds firstBackOff{1};
    static constexpr std::chrono::seconds backOffCeiling{60};

    // Nothing is opened until first use. onEnrolment receives the enrolment carrying a newer
    // company secret, for the caller to store.
    ShellLink(std::unique_ptr<HeadLink> link, EnrolmentCallback onEnrolment,
              ShellLinkOptions options = {});
    ~ShellLink();
    ShellLink(const ShellLink &) = delete;
    ShellLink &operator=(const ShellLink &) = delete;

    // The Head's answer. Fails with CallFailed from the call, with the connection's own failure
    // when no Head could be reached, with LinkBackingOff during a back-off, and with CallFailed
    // "closed" once the link is closed.
    QCoro::Task<nlohmann::json> call(QString name,
                                     nlohmann::json arguments = nlohmann::json::object());
    // The same, signed with the device key.
    QCoro::Task<nlohmann::json> command(QString name,
                                        nlohmann::json arguments = nlohmann::json::object());

    // Sets of changed topics; an empty set, sent after every connection, means anything may
    // have changed. Ends when the link is closed.
    Broadcast<QSet<QString>> &changes();
    TopicChanges changesOf(QString topic);
    // true when a connection is made, false when it is lost. Ends when the link is closed.
    Broadcast<bool> &connection();

    bool connected() const;
    // Connects now unless connected; false on any failure.
    QCoro::Task<bool> reconnect();
    // Ends the link for good: no more retries, calls or announcements.
    QCoro::Task<void> close();

    HeadLink &link();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace kuvra
