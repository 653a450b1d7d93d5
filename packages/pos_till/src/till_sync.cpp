#include "till_sync.h"

#include "head_link/device_enrolment.h"
#include "head_link/head_link.h"

#include "sync/detach.h"
#include "sync/replica.h"
#include "sync/session.h"
#include "sync/shared_result.h"

#include <QtDebug>

#include <exception>
#include <set>
#include <string>

namespace kuvra {

using Outcome = std::optional<SyncResult>;

struct TillSync::State {
    Parts parts;
    Broadcast<TillSyncStatus> statuses;
    std::optional<SharedResult<Outcome>> running;
    std::uint64_t exchanges = 0;
    std::unique_ptr<ScheduledTimer> timer;
    std::optional<std::int64_t> lastSent;
    bool stopped = false;
    // Why exchanges have failed since the last one that succeeded, each written to the log once.
    std::set<std::string> failuresLogged;
};

namespace {

using State = TillSync::State;
using Weak = std::weak_ptr<State>;

void report(State &state, TillSyncStatus status)
{
    if (!state.statuses.ended())
        state.statuses.publish(status);
}

// A failure goes to the log the first time it happens since the last good exchange, in the words
// it came with, so that a support person can see on the till why nothing reaches the Head. The
// same failure at every later tick is not written again.
void logFailure(State &state, std::exception_ptr failure)
{
    std::string why = "an unknown failure";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        why = error.what();
    } catch (...) {
    }
    constexpr std::size_t keptReasons = 32;
    if (state.failuresLogged.size() >= keptReasons)
        state.failuresLogged.clear();
    if (!state.failuresLogged.insert(why).second)
        return;
    qWarning().noquote() << "The till's exchange with the Head failed:" << QString::fromStdString(why);
}

// Takes up a company secret that the Head issued after the one the link holds; one of the same
// or a lower generation changes nothing.
void takeSecret(State &state)
{
    const std::optional<IssuedSecret> &issued = state.parts.replica->issuedSecret();
    HeadLink &link = *state.parts.link;
    if (!issued || issued->secret.generation() <= link.enrolment().secret().generation())
        return;
    DeviceEnrolment enrolment = link.enrolment().withSecret(issued->secret);
    link.setEnrolment(enrolment);
    if (state.parts.enrolmentAction)
        detach(state.parts.enrolmentAction(std::move(enrolment)), "Storing the enrolment with a newer company secret");
}

QCoro::Task<Outcome> exchangeOnce(std::shared_ptr<State> state)
{
    try {
        const std::int64_t total = ownSequenceTotal(*state->parts.replica);
        auto connecting = state->parts.link->connect();
        std::unique_ptr<SecureSession> session = co_await connecting;
        auto exchanging = exchange(*session, *state->parts.directory, *state->parts.replica,
                                   ExchangeOptions{.clock = state->parts.clock});
        SyncResult result = co_await exchanging;
        state->lastSent = total;
        if (state->parts.afterExchange) {
            auto after = state->parts.afterExchange();
            co_await after;
        }
        takeSecret(*state);
        state->failuresLogged.clear();
        report(*state, TillSyncStatus::synced);
        co_return Outcome(std::move(result));
    } catch (...) {
        // Whatever went wrong, the next tick tries again.
        logFailure(*state, std::current_exception());
    }
    report(*state, TillSyncStatus::syncFailed);
    co_return std::nullopt;
}

// Runs one exchange into result, and clears the running slot before anyone waiting hears of the
// end, so that a waiter who asks again starts a new exchange.
QCoro::Task<void> runExchange(std::shared_ptr<State> state, SharedResult<Outcome> result, std::uint64_t number)
{
    auto running = exchangeOnce(state);
    Outcome outcome = co_await running;
    if (state->exchanges == number)
        state->running.reset();
    result.setValue(std::move(outcome));
}

SharedResult<Outcome> startOrJoin(const std::shared_ptr<State> &state)
{
    if (state->running)
        return *state->running;
    SharedResult<Outcome> result;
    if (state->stopped) {
        result.setValue(Outcome());
        return result;
    }
    state->running = result;
    detach(runExchange(state, result, ++state->exchanges), "Till sync");
    return result;
}

void arm(const std::shared_ptr<State> &state)
{
    state->timer = state->parts.clock->schedule(TillSync::period, [weak = Weak(state)] {
        // Only locals from here on: replacing the timer may take this callback with it.
        const auto alive = weak.lock();
        if (!alive || alive->stopped)
            return;
        const auto fired = std::move(alive->timer);
        arm(alive);
        startOrJoin(alive);
    });
}

} // namespace

TillSync::TillSync(Parts parts) : state_(std::make_shared<State>())
{
    state_->parts = std::move(parts);
}

TillSync::~TillSync()
{
    state_->stopped = true;
    state_->timer.reset();
}

void TillSync::start()
{
    if (state_->stopped)
        return;
    if (!state_->timer)
        arm(state_);
    startOrJoin(state_);
}

QCoro::Task<std::optional<SyncResult>> TillSync::syncNow()
{
    return startOrJoin(state_).wait();
}

Broadcast<TillSyncStatus> &TillSync::statuses()
{
    return state_->statuses;
}

std::optional<std::int64_t> TillSync::unsent() const
{
    if (!state_->lastSent)
        return std::nullopt;
    return ownSequenceTotal(*state_->parts.replica) - *state_->lastSent;
}

QCoro::Task<void> TillSync::stop()
{
    const auto state = state_;
    state->stopped = true;
    state->timer.reset();
    if (state->running) {
        auto waiting = SharedResult<Outcome>(*state->running).wait();
        co_await waiting;
    }
    auto closing = state->parts.link->close();
    co_await closing;
    state->statuses.finish();
}

HeadLink &TillSync::link()
{
    return *state_->parts.link;
}

std::int64_t ownSequenceTotal(const Replica &replica)
{
    const VersionVector held = replica.store().versionVector();
    std::int64_t total = 0;
    for (const SyncScope &scope : replica.scopes())
        total += held.seqOf(scope, replica.deviceId());
    return total;
}

} // namespace kuvra
