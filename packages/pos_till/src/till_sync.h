#pragma once

#include "sync/broadcast.h"
#include "sync/clock.h"
#include "sync/exchange.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kuvra {

class CertificateDirectory;
class DeviceEnrolment;
class HeadLink;
class Replica;

// The outcome of one exchange with the Head.
enum class TillSyncStatus { synced, syncFailed };

// Keeps an enrolled till's replica in step with the Head: every 20 seconds once started, and
// whenever asked, it opens a session through the till's link and runs one replication exchange.
// After a successful exchange it runs the till's after-exchange step (linking new cashiers,
// telling the product watchers) and takes up a newer company secret the Head has issued.
//
// No failure leaves it: a failed exchange is reported as syncFailed, and the next tick tries
// again. Why it failed is written to the log once per reason until an exchange succeeds. At most one exchange runs at a time; a call while one runs joins it.
//
// The directory and the replica belong to the till; they must outlive the sync until stop() has
// completed. The link is the sync's own.
class TillSync {
public:
    using EnrolmentAction = std::function<QCoro::Task<void>(DeviceEnrolment)>;
    using AfterExchange = std::function<QCoro::Task<void>()>;

    static constexpr std::chrono::seconds period{20};

    struct Parts {
        std::shared_ptr<CertificateDirectory> directory;
        // Given the link's enrolment with a newer company secret, for the till to store. Not
        // waited for; its failure is only logged.
        EnrolmentAction enrolmentAction;
        std::unique_ptr<HeadLink> link;
        Replica *replica = nullptr;
        AfterExchange afterExchange;
        // Runs the period and every exchange's time limits.
        Clock *clock = &Clock::system();
    };

    explicit TillSync(Parts parts);
    ~TillSync();
    TillSync(const TillSync &) = delete;
    TillSync &operator=(const TillSync &) = delete;

    // Starts the periodic timer unless it runs already, then starts an exchange.
    void start();
    // The running exchange, or a new one: its result, or none when it failed. Once stopped,
    // none at once without an exchange.
    QCoro::Task<std::optional<SyncResult>> syncNow();
    // Each outcome reported after a listener starts listening; ends on stop().
    Broadcast<TillSyncStatus> &statuses();
    // The till's own writes made since the last successful exchange began; none before the
    // first successful exchange.
    std::optional<std::int64_t> unsent() const;
    // For good: no more ticks or exchanges; waits for a running exchange, then closes the link
    // and ends the statuses.
    QCoro::Task<void> stop();

    HeadLink &link();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The sum over the replica's held scopes of the last sequence number of its own batches.
std::int64_t ownSequenceTotal(const Replica &replica);

} // namespace kuvra
