#include "shell_link.h"

#include "head_link/head_link.h"

#include "sync/bytes.h"
#include "sync/calls.h"
#include "sync/company_secret.h"
#include "sync/detach.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/relay_token.h"
#include "sync/session.h"
#include "sync/shared_result.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kuvra {

using Json = nlohmann::json;
using Client = std::shared_ptr<CallClient>;

struct ShellLink::State {
    std::unique_ptr<HeadLink> link;
    EnrolmentCallback onEnrolment;
    ShellLinkOptions options;
    Broadcast<QSet<QString>> changes;
    Broadcast<bool> connection;
    Client client;
    // Numbers the clients, so that a client's end can tell whether it is still the held one.
    std::uint64_t clientNumber = 0;
    std::optional<SharedResult<Client>> connecting;
    std::unique_ptr<ScheduledTimer> retry;
    // When the held client was opened, on the clock.
    std::int64_t clientSince = 0;
    // The back-off in force (none when zero), the time before which no attempt starts, and the
    // client whose loss last grew it, so that one loss counts once however many calls it failed.
    std::chrono::milliseconds backOff{0};
    std::int64_t reopenAt = 0;
    std::weak_ptr<CallClient> lossCounted;
    // What started the back-off, for the failure of the callers that come during it.
    std::string backOffCause;
    bool closed = false;
    // Context of the announcements waiting on the event loop; those not yet delivered go with it.
    QObject announcer;
};

namespace {

using State = ShellLink::State;
using Weak = std::weak_ptr<State>;

constexpr qsizetype tokensLow = 5;
constexpr qsizetype tokensFull = 20;

CallFailed linkClosed()
{
    return CallFailed("closed", "The link is closed");
}

// Listeners run later from the event loop, so one that calls back into the link never finds it
// half way through a step. Nothing is delivered once the link is closed.
void announce(const std::shared_ptr<State> &state, std::function<void(State &)> what)
{
    QMetaObject::invokeMethod(
        &state->announcer,
        [weak = Weak(state), what = std::move(what)] {
            const auto alive = weak.lock();
            if (alive && !alive->closed)
                what(*alive);
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> retryNow(std::shared_ptr<State> state);

void growBackOff(State &state, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        state.backOffCause = error.what();
    } catch (...) {
        state.backOffCause = "an unknown failure";
    }
    const auto doubled = state.backOff.count() == 0 ? std::chrono::milliseconds(ShellLink::firstBackOff)
                                                    : state.backOff * 2;
    state.backOff = std::min<std::chrono::milliseconds>(doubled, ShellLink::backOffCeiling);
    state.reopenAt = state.options.clock->nowMs() + state.backOff.count();
}

// A call on client failed (called from its handler): when its session has ended under it, the Head may have dropped the
// session because of a call, and the next connection waits.
void callFailedOn(State &state, const Client &client)
{
    if (state.closed || !client->closed() || state.lossCounted.lock() == client)
        return;
    state.lossCounted = client;
    growBackOff(state, std::current_exception());
}

// A call on client succeeded: once the session has outlived the back-off, the Head is taken to
// answer again and the back-off ends.
void callSucceededOn(State &state, const Client &client)
{
    if (state.backOff.count() == 0 || state.client != client)
        return;
    if (state.options.clock->nowMs() - state.clientSince >= state.backOff.count()) {
        state.backOff = {};
        state.reopenAt = 0;
        state.backOffCause.clear();
    }
}

// Calls name on client, keeping the back-off informed of how the call went.
QCoro::Task<Json> callOn(Weak weak, Client client, QString name, Json arguments, bool signedCommand)
{
    try {
        auto calling = signedCommand ? client->command(std::move(name), std::move(arguments))
                                     : client->call(std::move(name), std::move(arguments));
        Json answer = co_await calling;
        if (const auto state = weak.lock())
            callSucceededOn(*state, client);
        co_return answer;
    } catch (...) {
        if (const auto state = weak.lock())
            callFailedOn(*state, client);
        throw;
    }
}

void scheduleRetry(const std::shared_ptr<State> &state)
{
    if (state->closed || state->retry)
        return;
    // Not before the back-off has passed, so that the retry itself reopens the link then.
    const auto delay = std::max<std::chrono::milliseconds>(
        ShellLink::retryDelay, std::chrono::milliseconds(state->reopenAt - state->options.clock->nowMs()));
    state->retry = state->options.clock->schedule(delay, [weak = Weak(state)] {
        // Only locals from here on: dropping the timer may take this callback with it.
        const auto alive = weak.lock();
        if (!alive)
            return;
        const auto fired = std::move(alive->retry);
        detach(retryNow(alive), "Reconnecting to the Head");
    });
}

// Passes the client's notices on, and when its session ends lets the link go idle and try again.
QCoro::Task<void> follow(Weak weak, Broadcast<QSet<QString>>::Listener notices, std::uint64_t number)
{
    while (true) {
        auto next = notices.next();
        const std::optional<QSet<QString>> topics = co_await next;
        if (!topics)
            break;
        const auto state = weak.lock();
        if (!state || state->closed)
            co_return;
        announce(state, [topics = *topics](State &s) { s.changes.publish(topics); });
    }
    const auto state = weak.lock();
    if (!state || !state->client || state->clientNumber != number)
        co_return;
    state->client.reset();
    if (state->closed)
        co_return;
    announce(state, [](State &s) { s.connection.publish(false); });
    scheduleRetry(state);
}

QCoro::Task<void> topUpTokens(Weak weak, Client client)
{
    try {
        qsizetype held = 0;
        if (const auto state = weak.lock())
            held = state->link->tokens().tokens().size();
        else
            co_return;
        if (held >= tokensLow)
            co_return;
        auto calling = callOn(weak, client, QStringLiteral("relay.tokens"), Json{{"count", tokensFull - held}}, false);
        const Json answer = co_await calling;
        const auto state = weak.lock();
        if (!state || state->closed || !answer.is_object())
            co_return;
        const auto tokens = answer.find("tokens");
        if (tokens == answer.end() || !tokens->is_array() || tokens->empty())
            co_return;
        state->link->tokens().add(TokenWallet::decode(*tokens));
    } catch (...) {
        // The wallet is topped up again on the next connection.
    }
}

// The integer under key of a map answer, when it has one.
std::optional<std::int64_t> integerAt(const Json &answer, const char *key)
{
    if (!answer.is_object())
        return std::nullopt;
    const auto found = answer.find(key);
    if (found == answer.end())
        return std::nullopt;
    return json::asInt(*found);
}

QCoro::Task<void> pickUpSecret(Weak weak, Client client)
{
    try {
        std::int64_t held = 0;
        if (const auto state = weak.lock())
            held = state->link->enrolment().secret().generation();
        else
            co_return;
        auto asking = callOn(weak, client, QStringLiteral("head.info"), Json::object(), false);
        const Json info = co_await asking;
        const std::optional<std::int64_t> current = integerAt(info, "secret");
        if (!current || *current <= held || weak.expired())
            co_return;
        auto fetching = callOn(weak, client, QStringLiteral("head.secret"), Json::object(), false);
        const Json answer = co_await fetching;
        const std::optional<std::int64_t> generation = integerAt(answer, "generation");
        if (!generation || *generation <= held)
            co_return;
        const auto text = answer.find("secret");
        if (text == answer.end() || !text->is_string())
            co_return;
        const CompanySecret secret(bytes::fromBase64Url(text->get_ref<const std::string &>()), *generation);
        const auto state = weak.lock();
        // Another connection may have taken a newer secret meanwhile; never step back from it.
        if (!state || state->closed || state->link->enrolment().secret().generation() >= *generation)
            co_return;
        DeviceEnrolment enrolment = state->link->enrolment().withSecret(secret);
        state->link->setEnrolment(enrolment);
        if (state->onEnrolment)
            state->onEnrolment(std::move(enrolment));
    } catch (...) {
        // The Head is asked again on the next connection.
    }
}

QCoro::Task<Client> attempt(std::shared_ptr<State> state)
{
    auto connecting = state->link->connect();
    std::unique_ptr<SecureSession> session = co_await connecting;
    if (state->closed) {
        auto closing = session->close();
        co_await closing;
        throw linkClosed();
    }
    auto client = std::make_shared<CallClient>(std::move(session), state->link->signer(),
                                               CallOptions{state->options.clock, state->options.random});
    const std::uint64_t number = ++state->clientNumber;
    state->client = client;
    state->clientSince = state->options.clock->nowMs();
    state->retry.reset();
    announce(state, [](State &s) { s.connection.publish(true); });
    detach(follow(state, client->changes().listen(), number), "Following the Head's notices");
    detach(topUpTokens(state, client), "Topping up relay tokens");
    detach(pickUpSecret(state, client), "Taking the company secret");
    announce(state, [](State &s) { s.changes.publish({}); });
    co_return client;
}

QCoro::Task<void> runAttempt(std::shared_ptr<State> state, SharedResult<Client> result)
{
    try {
        auto trying = attempt(state);
        Client client = co_await trying;
        state->connecting.reset();
        result.setValue(std::move(client));
    } catch (...) {
        state->connecting.reset();
        try {
            throw;
        } catch (const SessionRejected &) {
            // A Head that refuses the session is not asked again at once.
            if (!state->closed)
                growBackOff(*state, std::current_exception());
        } catch (...) {
        }
        scheduleRetry(state);
        result.setError(std::current_exception());
    }
}

// The held client while it lives; otherwise the attempt in flight, or a new one.
QCoro::Task<Client> openOn(std::shared_ptr<State> state)
{
    if (state->closed)
        throw linkClosed();
    if (state->client && !state->client->closed())
        co_return Client(state->client);
    SharedResult<Client> result;
    if (state->connecting) {
        result = *state->connecting;
    } else if (const std::int64_t left = state->reopenAt - state->options.clock->nowMs(); left > 0) {
        // Backing off: no Head is asked yet, so the caller hears that none could be reached (not
        // a refusal of its call, which never left); the retry timer reopens the link when it
        // has passed.
        scheduleRetry(state);
        throw LinkBackingOff("The Head is asked again in " + std::to_string((left + 999) / 1000)
                             + " s, after " + state->backOffCause);
    } else {
        state->connecting = result;
        detach(runAttempt(state, result), "Connecting to the Head");
    }
    auto waiting = result.wait();
    Client client = co_await waiting;
    co_return client;
}

QCoro::Task<bool> reconnectOn(std::shared_ptr<State> state)
{
    try {
        auto opening = openOn(std::move(state));
        co_await opening;
    } catch (...) {
        co_return false;
    }
    co_return true;
}

// A failure arms the next retry on its own.
QCoro::Task<void> retryNow(std::shared_ptr<State> state)
{
    auto reconnecting = reconnectOn(std::move(state));
    co_await reconnecting;
}

} // namespace

ShellLink::ShellLink(std::unique_ptr<HeadLink> link, EnrolmentCallback onEnrolment,
                     ShellLinkOptions options)
    : state_(std::make_shared<State>())
{
    state_->link = std::move(link);
    state_->onEnrolment = std::move(onEnrolment);
    state_->options = options;
}

ShellLink::~ShellLink()
{
    const auto state = state_;
    if (state->closed)
        return;
    state->closed = true;
    state->retry.reset();
    state->changes.finish();
    state->connection.finish();
    // The link's own calls (the top-up, the secret) may still hold the client: its session is
    // ended here all the same, so they fail at once and nothing of the link lives on with an
    // open session and its owner's clock.
    if (const Client client = std::exchange(state->client, {}))
        detach(client->close(), "Closing the calls session");
    detach(state->link->close(), "Stopping the Head link");
}

QCoro::Task<Json> ShellLink::call(QString name, Json arguments)
{
    // Only locals after the first wait: the link may be gone by then.
    const auto state = state_;
    auto opening = openOn(state);
    const Client client = co_await opening;
    auto calling = callOn(state, client, std::move(name), std::move(arguments), false);
    Json answer = co_await calling;
    co_return answer;
}

QCoro::Task<Json> ShellLink::command(QString name, Json arguments)
{
    // Only locals after the first wait: the link may be gone by then.
    const auto state = state_;
    auto opening = openOn(state);
    const Client client = co_await opening;
    auto calling = callOn(state, client, std::move(name), std::move(arguments), true);
    Json answer = co_await calling;
    co_return answer;
}

Broadcast<QSet<QString>> &ShellLink::changes()
{
    return state_->changes;
}

TopicChanges ShellLink::changesOf(QString topic)
{
    return TopicChanges(state_->changes.listen(), std::move(topic));
}

Broadcast<bool> &ShellLink::connection()
{
    return state_->connection;
}

bool ShellLink::connected() const
{
    return state_->client && !state_->client->closed();
}

QCoro::Task<bool> ShellLink::reconnect()
{
    return reconnectOn(state_);
}

QCoro::Task<void> ShellLink::close()
{
    const auto state = state_;
    if (state->closed)
        co_return;
    state->closed = true;
    state->retry.reset();
    const Client client = std::exchange(state->client, {});
    state->changes.finish();
    state->connection.finish();
    if (client) {
        auto closing = client->close();
        co_await closing;
    }
    auto stopping = state->link->close();
    co_await stopping;
}

HeadLink &ShellLink::link()
{
    return *state_->link;
}

} // namespace kuvra
