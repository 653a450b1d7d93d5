/*
 * Finds this device's Head and opens a secure session with it, over the local network or through a
 * relay. connectOn runs networkWay and relayWay one after the other, starting with the kind that
 * worked last; each gets a channel and passes it to open, which does the handshake and checks who
 * answered. Failures are collected along the way and the last one is thrown only when both ways
 * are used up. The coroutines share one State through a shared_ptr, so an attempt under way can
 * outlive the HeadLink that started it.
 */
#include "head_link.h"

#include "sync/errors.h"
#include "sync/relay_channel.h"
#include "sync/signing.h"
#include "sync/socket_channel.h"

#include <QDateTime>

#include <exception>
#include <vector>

namespace kuvra {

// Shared by the link and its running coroutines. The setters may change it while an attempt is
// suspended, so the coroutines copy what must stay the same across a co_await.
struct HeadLink::State {
    std::shared_ptr<DeviceSigner> signer;
    DeviceEnrolment enrolment;
    std::optional<QUrl> relay;
    QList<std::shared_ptr<HeadLocator>> locators;
    HeadLinkOptions options;
    std::optional<HeadCandidate> lastGood;
    bool preferRelay = false;
};

namespace {

using State = HeadLink::State;
using Errors = std::vector<std::exception_ptr>;

constexpr std::int64_t dayMs = 24 * 60 * 60 * 1000;
// Half an hour on either side of midnight, within which relayDays adds the neighbouring day.
constexpr std::int64_t marginMs = 30 * 60 * 1000;

bool isItsHead(const DeviceCertificate &peer, const std::optional<QString> &expected)
{
    if (peer.role != DeviceRole::head)
        return false;
    // With an expected device, only that device will do. Without one, the peer must be a Head
    // whose certificate names no branch, so a branch's Head is turned away.
    return expected ? peer.device == *expected : !peer.branch.has_value();
}

// The handshake over channel, keeping the session only when its peer is this device's Head.
// A peer that is not is recorded in errors and gives none.
QCoro::Task<std::unique_ptr<SecureSession>> open(std::shared_ptr<State> state,
                                                 std::unique_ptr<FrameChannel> channel,
                                                 Errors &errors)
{
    // A copy, so that setEnrolment during the handshake cannot mix two enrolments in one session.
    const DeviceEnrolment enrolment = state->enrolment;
    SessionOptions options{state->options.clock, state->options.random};
    auto handshake = initiateSession(std::move(channel), enrolment.anchor(),
                                     state->options.directory.get(),
                                     SessionIdentity(enrolment.chain(), state->signer),
                                     state->options.revoked, enrolment.secret(), options);
    std::unique_ptr<SecureSession> session = co_await handshake;
    const DeviceCertificate peer = session->peer();
    if (isItsHead(peer, expectedHead(enrolment.chain())))
        co_return std::move(session);
    auto closing = session->close();
    co_await closing;
    // Recorded rather than thrown, so the caller sees an empty session and goes on to its next
    // candidate or day.
    errors.push_back(std::make_exception_ptr(
        SessionRejected((peer.device + QStringLiteral(" is not its head")).toStdString())));
    co_return std::unique_ptr<SecureSession>();
}

// The last good address, then each locator's finds in order, each address once. A locator that
// fails adds nothing.
QCoro::Task<QList<HeadCandidate>> candidatesOf(std::shared_ptr<State> state)
{
    QList<HeadCandidate> candidates;
    if (state->lastGood)
        candidates.append(*state->lastGood);
    const QList<std::shared_ptr<HeadLocator>> locators = state->locators;
    for (const std::shared_ptr<HeadLocator> &locator : locators) {
        QList<HeadCandidate> found;
        try {
            auto finding = locator->find();
            found = co_await finding;
        } catch (...) {
            continue;
        }
        for (const HeadCandidate &candidate : found) {
            // Keeps the last good address from being dialled twice when a locator finds it again.
            if (!candidates.contains(candidate))
                candidates.append(candidate);
        }
    }
    co_return candidates;
}

QCoro::Task<std::unique_ptr<SocketFrameChannel>> connectTo(HeadCandidate candidate, Clock &clock)
{
    // Checked before the cast below, which would otherwise turn 65536 into port 0.
    if (candidate.port < 0 || candidate.port > 65535) {
        throw ArgumentError("Port " + std::to_string(candidate.port) + " of " +
                                candidate.host.toStdString() + " is out of range",
                            "port", std::to_string(candidate.port));
    }
    auto connecting = SocketFrameChannel::connect(candidate.host, quint16(candidate.port),
                                                  HeadLink::tryLimit, clock);
    co_return co_await connecting;
}

QCoro::Task<std::unique_ptr<SecureSession>> networkWay(std::shared_ptr<State> state, Errors &errors)
{
    auto collecting = candidatesOf(state);
    const QList<HeadCandidate> candidates = co_await collecting;
    // One candidate at a time, in order. A failed connection or handshake is noted and the next is
    // tried; the first session that passes the check ends the search.
    for (const HeadCandidate &candidate : candidates) {
        std::unique_ptr<SecureSession> session;
        try {
            auto connecting = connectTo(candidate, *state->options.clock);
            std::unique_ptr<FrameChannel> channel = co_await connecting;
            auto opening = open(state, std::move(channel), errors);
            session = co_await opening;
        } catch (...) {
            errors.push_back(std::current_exception());
            continue;
        }
        if (session) {
            // Remembered only after the peer proved to be the right Head, so an address where
            // something else answers is never put first.
            state->lastGood = candidate;
            state->preferRelay = false;
            co_return std::move(session);
        }
    }
    co_return std::unique_ptr<SecureSession>();
}

QCoro::Task<std::unique_ptr<SecureSession>> relayWay(std::shared_ptr<State> state, Errors &errors)
{
    if (!state->relay)
        co_return std::unique_ptr<SecureSession>();
    const QUrl relay = *state->relay;
    const DeviceEnrolment enrolment = state->enrolment;
    const std::optional<QString> expected = expectedHead(enrolment.chain());
    RelayOptions relayOptions{state->options.clock, state->options.random, state->options.tls};
    // The meeting point depends on the day, so close to midnight a second day is tried in case the
    // Head's clock is already, or still, on the other side.
    for (const std::int64_t day : relayDays(state->options.clock->nowMs())) {
        const QString point =
            enrolment.secret().meetingPoint(QDateTime::fromMSecsSinceEpoch(day, Qt::UTC), expected);
        std::unique_ptr<SecureSession> session;
        try {
            auto dialling = state->options.tokens.spend(
                [relay, point, relayOptions](std::optional<RelayToken> token) {
                    return dialRelay(relay, point, std::move(token), relayOptions);
                });
            std::unique_ptr<FrameChannel> channel = co_await dialling;
            auto opening = open(state, std::move(channel), errors);
            session = co_await opening;
        } catch (...) {
            errors.push_back(std::current_exception());
            continue;
        }
        if (session) {
            // The next connect starts with the relay, until a session over the network clears this
            // again. lastGood is left alone.
            state->preferRelay = true;
            co_return std::move(session);
        }
    }
    co_return std::unique_ptr<SecureSession>();
}

QCoro::Task<std::unique_ptr<SecureSession>> connectOn(std::shared_ptr<State> state)
{
    // Both ways write to this list by reference, so each must be awaited to its end before this
    // frame goes.
    Errors errors;
    const bool relayFirst = state->preferRelay;
    // The flag and its opposite, so each way is tried exactly once: with preferRelay false the
    // order is network, then relay.
    const bool order[] = {relayFirst, !relayFirst};
    for (const bool relay : order) {
        std::unique_ptr<SecureSession> session;
        if (relay) {
            auto trying = relayWay(state, errors);
            session = co_await trying;
        } else {
            auto trying = networkWay(state, errors);
            session = co_await trying;
        }
        if (session)
            co_return std::move(session);
    }
    // Empty when there was nothing to try: no candidate address and no relay. Otherwise the most
    // recent failure stands for all of them.
    if (errors.empty())
        throw SocketError("No head found");
    std::rethrow_exception(errors.back());
}

QCoro::Task<void> stopAll(QList<std::shared_ptr<HeadLocator>> locators)
{
    for (const std::shared_ptr<HeadLocator> &locator : locators) {
        try {
            auto stopping = locator->stop();
            co_await stopping;
        } catch (...) {
            // A locator that cannot stop has nothing left that the link relies on.
        }
    }
}

} // namespace

// enrolment is copied into the state, not moved, because its relay and hosts are still read
// afterwards.
HeadLink::HeadLink(std::shared_ptr<DeviceSigner> signer, DeviceEnrolment enrolment,
                   HeadLinkOptions options)
    : state_(std::make_shared<State>(State{std::move(signer), enrolment, enrolment.relay(), {},
                                           std::move(options), std::nullopt, false}))
{
    // Given locators replace the enrolled hosts altogether; an empty list leaves only the relay
    // and a remembered address.
    if (state_->options.locators)
        state_->locators = *state_->options.locators;
    else
        state_->locators = {std::make_shared<EnrolledHosts>(enrolment.hosts())};
    state_->options.locators.reset();
}

HeadLink::~HeadLink() = default;

QCoro::Task<std::unique_ptr<SecureSession>> HeadLink::connect()
{
    // Passes the shared state, not this, so the link may be destroyed while the returned task is
    // still running.
    return connectOn(state_);
}

SessionIdentity HeadLink::identity() const
{
    return SessionIdentity(state_->enrolment.chain(), state_->signer);
}

std::shared_ptr<DeviceSigner> HeadLink::signer() const
{
    return state_->signer;
}

// Stops the locators only; sessions already handed out stay with their owners. The list is copied
// into the task, so it does not need the link either.
QCoro::Task<void> HeadLink::close()
{
    return stopAll(state_->locators);
}

const DeviceEnrolment &HeadLink::enrolment() const
{
    return state_->enrolment;
}

// Counts from the next handshake on. The relay and the locators were set up at construction and
// stay as they are; setRelay changes the relay.
void HeadLink::setEnrolment(DeviceEnrolment enrolment)
{
    state_->enrolment = std::move(enrolment);
}

// Without a value the relay way is skipped.
void HeadLink::setRelay(std::optional<QUrl> relay)
{
    state_->relay = std::move(relay);
}

const std::optional<QUrl> &HeadLink::relay() const
{
    return state_->relay;
}

TokenWallet &HeadLink::tokens()
{
    return state_->options.tokens;
}

std::optional<HeadCandidate> HeadLink::lastGood() const
{
    return state_->lastGood;
}

bool HeadLink::preferRelay() const
{
    return state_->preferRelay;
}

std::optional<QString> expectedHead(const CertificateChain &chain)
{
    // The certificate after the device's own is the one that matters. If it belongs to a Head with
    // a branch, that Head is expected; a shorter chain or any other second certificate gives none,
    // and isItsHead then wants a Head without a branch.
    if (chain.size() >= 2 && chain[1].role == DeviceRole::head && chain[1].branch)
        return chain[1].device;
    return std::nullopt;
}

QList<std::int64_t> relayDays(std::int64_t nowMs)
{
    // The double remainder keeps the offset from 0 up to a day even for negative times, so this is
    // the UTC midnight at or before nowMs.
    const std::int64_t midnight = nowMs - ((nowMs % dayMs) + dayMs) % dayMs;
    QList<std::int64_t> days{nowMs};
    // At 600000 (00:10) midnight is 0 and 600000 is below 1800000, so the list is {600000,
    // -85800000}: today first, then yesterday. At exactly 00:30 nothing is added. The two margins
    // cannot both apply, so there are at most two days.
    if (nowMs - midnight < marginMs)
        days.append(nowMs - dayMs);
    if (midnight + dayMs - nowMs < marginMs)
        days.append(nowMs + dayMs);
    return days;
}

} // namespace kuvra
