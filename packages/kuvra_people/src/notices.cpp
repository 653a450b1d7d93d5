/*
 * Fetches notices from the Head, shows them through the notifier and keeps a cursor in the vault
 * so that the next catch-up starts after the last one shown. While the app runs, three followers
 * turn "notices" changes, "push" changes and wake-ups into catch-ups and push registrations,
 * sharing one State whose chain runs the catch-ups in turn. Without a running watcher,
 * catchUpInBackground loads the stored device state, opens its own link, catches up once and
 * stores what the link changed before it returns.
 */
#include "notices.h"

#include "kuvra_strings.h"

#include "head_link/hardware_sigilbox.h"
#include "head_link/secure_storage_vault.h"
#include "sync/detach.h"
#include "sync/json_read.h"
#include "sync/serial_chain.h"

#include <vector>

namespace kuvra {

using Json = nlohmann::json;

// Shared by the watcher and its running tasks, so work already begun can finish after the watcher
// is gone.
struct NoticeWatcher::State {
    std::shared_ptr<ShellLink> link;
    std::shared_ptr<KuvraNotifier> notifier;
    std::shared_ptr<HeadVault> vault;
    SerialChain chain;
    std::vector<std::function<void()>> subscriptions; // each entry stops one
};

namespace {

using State = NoticeWatcher::State;

// Text that is not a whole number, such as "12x", counts as no cursor, so the next catch-up only
// sets a new one.
std::optional<std::int64_t> cursorFrom(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text->toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

NoticeEntry entryFrom(const Json &notice)
{
    json::requireObject(notice, "notice");
    NoticeEntry entry;
    entry.id = json::requireInt(notice, "id");
    entry.title = QString::fromStdString(json::requireString(notice, "title"));
    entry.body = QString::fromStdString(json::optionalString(notice, "body").value_or(""));
    if (const auto section = json::optionalString(notice, "section"))
        entry.section = QString::fromStdString(*section);
    const auto page = notice.find("page");
    if (page != notice.end() && page->is_string()) {
        const QString text = QString::fromStdString(page->get<std::string>());
        // Other pages are dropped without rejecting the notice: "/head/a" is kept, while "/b"
        // leaves the entry with no page.
        if (text.startsWith(QLatin1String("/head/")))
            entry.page = text;
    }
    return entry;
}

// Shows the notices after the stored cursor and moves the cursor past them. The first catch-up
// on a computer, and one after the Head's numbering went back, only set the cursor. A round
// whose last id is not above the cursor it asked after ends the catch-up, so a Head whose ids
// stop rising cannot keep it asking for ever, and the cursor never moves back that way.
QCoro::Task<void> catchUpNotices(std::shared_ptr<ShellLink> link, std::shared_ptr<HeadVault> vault,
                                 std::shared_ptr<KuvraNotifier> notifier)
{
    auto reading = vault->read(noticeCursorKey);
    std::optional<std::int64_t> cursor = cursorFrom(co_await reading);
    const bool stored = cursor.has_value();
    while (true) {
        const Json arguments = stored ? Json{{"after", *cursor}} : Json::object();
        auto asking = link->call(QStringLiteral("notices.since"), arguments);
        const Json answer = co_await asking;
        json::requireObject(answer, "answer");
        const std::int64_t latest = json::requireInt(answer, "latest");
        // With a stored cursor of 10 and a latest of 4, the cursor becomes 4 and nothing is shown.
        // The test of stored comes first because the cursor may be empty.
        if (!stored || latest < *cursor) {
            auto writing = vault->write(noticeCursorKey, QString::number(latest));
            co_await writing;
            co_return;
        }
        QList<NoticeEntry> entries;
        // All notices are converted before any is shown, so one that throws leaves the whole round
        // unshown and the cursor unmoved.
        for (const Json &notice : json::requireArrayField(answer, "notices"))
            entries.append(entryFrom(notice));
        if (entries.isEmpty())
            co_return;
        // Shown before the cursor is written: if showing fails, the same notices are fetched again
        // next time. The price is that a failed write shows them twice.
        auto showing = notifier->show(entries);
        co_await showing;
        const std::int64_t last = entries.last().id;
        if (last <= *cursor)
            co_return;
        auto writing = vault->write(noticeCursorKey, QString::number(last));
        co_await writing;
        // An answer may hold only part of what is due. With a cursor of 10, a latest of 14 and
        // notices 11 to 13, 13 is stored and the loop asks again after 13.
        if (last >= latest)
            co_return;
        cursor = last;
    }
}

QCoro::Task<void> swallowedCatchUp(std::shared_ptr<State> state)
{
    try {
        auto catching = catchUpNotices(state->link, state->vault, state->notifier);
        co_await catching;
    } catch (...) {
        // The next connection, "notices" change or wake-up tries again.
    }
}

// Catch-ups go through the chain because two at once would read the same cursor and show the same
// notices twice.
SharedResult<void> queueCatchUp(const std::shared_ptr<State> &state)
{
    return SharedResult<void>::fromTask(
        state->chain.run<void>([state]() -> QCoro::Task<void> { return swallowedCatchUp(state); }));
}

// Asks for the push token only after the Head reports both "enabled" and "relay" as JSON true; a
// missing field or the text "true" ends it quietly, as does having no token.
QCoro::Task<void> registerWithHead(std::shared_ptr<State> state)
{
    try {
        auto asking = state->link->call(QStringLiteral("push.status"));
        const Json status = co_await asking;
        if (!status.is_object() || status.value("enabled", Json()) != Json(true)
            || status.value("relay", Json()) != Json(true))
            co_return;
        auto tokenAsked = state->notifier->pushToken();
        const std::optional<QString> token = co_await tokenAsked;
        if (!token)
            co_return;
        auto registering = state->link->call(QStringLiteral("push.register"), Json{{"token", token->toStdString()}});
        co_await registering;
    } catch (...) {
        // Asked again on the next "push" change or wake-up.
    }
}

// Holds the state weakly while waiting, so an idle follower does not keep the link and the vault
// alive. It ends when the changes end or the state is gone.
QCoro::Task<void> followNotices(std::weak_ptr<State> weak, TopicChanges changes)
{
    while (true) {
        auto next = changes.next();
        if (!co_await next)
            co_return;
        if (const auto state = weak.lock())
            queueCatchUp(state);
        else
            co_return;
    }
}

QCoro::Task<void> followPush(std::weak_ptr<State> weak, TopicChanges changes)
{
    while (true) {
        auto next = changes.next();
        if (!co_await next)
            co_return;
        if (const auto state = weak.lock())
            detach(registerWithHead(state), "Registering for push");
        else
            co_return;
    }
}

// Registration follows even a failed catch-up, since the queued task swallows its errors.
QCoro::Task<void> catchUpThenRegister(std::shared_ptr<State> state)
{
    auto waiting = queueCatchUp(state).wait();
    co_await waiting;
    auto registering = registerWithHead(state);
    co_await registering;
}

QCoro::Task<void> followWakes(std::weak_ptr<State> weak, std::shared_ptr<KuvraNotifier::Wakes> wakes)
{
    while (true) {
        auto next = wakes->next();
        if (!co_await next)
            co_return;
        if (const auto state = weak.lock())
            detach(catchUpThenRegister(state), "Catching up after a wake-up");
        else
            co_return;
    }
}

} // namespace

NoticeWatcher::NoticeWatcher(std::shared_ptr<ShellLink> link, std::shared_ptr<KuvraNotifier> notifier,
                             std::shared_ptr<HeadVault> vault)
    : state_(std::make_shared<State>())
{
    state_->link = std::move(link);
    state_->notifier = std::move(notifier);
    state_->vault = std::move(vault);
}

NoticeWatcher::~NoticeWatcher()
{
    dispose();
}

// Only subscribes; catchUp and registerPush are separate calls. A second start would add a second
// set of followers, and each change would then be handled twice.
void NoticeWatcher::start()
{
    TopicChanges notices = state_->link->changesOf(QStringLiteral("notices"));
    state_->subscriptions.push_back([notices]() mutable { notices.stop(); });
    detach(followNotices(state_, notices), "Following notices");

    TopicChanges push = state_->link->changesOf(QStringLiteral("push"));
    state_->subscriptions.push_back([push]() mutable { push.stop(); });
    detach(followPush(state_, push), "Following push settings");

    auto wakes = std::make_shared<KuvraNotifier::Wakes>(state_->notifier->wakes());
    state_->subscriptions.push_back([wakes] { wakes->stop(); });
    detach(followWakes(state_, wakes), "Following wake-ups");
}

QCoro::Task<void> NoticeWatcher::catchUp()
{
    auto waiting = queueCatchUp(state_).wait();
    co_await waiting;
}

QCoro::Task<void> NoticeWatcher::registerPush()
{
    return registerWithHead(state_);
}

// Ends the followers but does not cancel a catch-up already queued, which holds the state itself.
// A second call finds an empty list.
void NoticeWatcher::dispose()
{
    // Stopping may resume a follower at once; take the list first so it is walked only here.
    auto subscriptions = std::exchange(state_->subscriptions, {});
    for (auto &stop : subscriptions)
        stop();
}

QCoro::Task<void> catchUpOnce(std::shared_ptr<ShellLink> link, std::shared_ptr<KuvraNotifier> notifier,
                              std::shared_ptr<HeadVault> vault)
{
    if (!vault)
        vault = std::make_shared<SecureStorageVault>(personVaultService);
    // A flag carries the failure out of the handler, because co_await is not allowed inside a
    // catch block.
    bool failed = false;
    try {
        auto catching = catchUpNotices(link, vault, notifier);
        co_await catching;
    } catch (...) {
        failed = true;
    }
    if (!failed)
        co_return;
    // The person gets a general notice instead of silence. An error while showing this one does
    // reach the caller.
    const auto &texts = kuvraStrings().current().fallbackNotice;
    auto showing = notifier->show({NoticeEntry{.body = texts.body, .id = 0, .title = texts.title}});
    co_await showing;
}

namespace {

// The state the background link changes, written one save after another.
struct BackgroundState {
    std::shared_ptr<HeadVault> vault;
    std::optional<ShellState> current;
    SerialChain saves;

    // Updates current before queuing the save, so a token change after an enrolment change keeps
    // both. Each save writes its own snapshot, which later changes do not touch.
    void store(ShellState::Changes changes)
    {
        current = current->copyWith(std::move(changes));
        const ShellState snapshot = *current;
        auto vaultHeld = vault;
        detach(saves.run<void>([snapshot, vaultHeld]() { return snapshot.save(*vaultHeld); }),
               "Storing the device state");
    }
};

} // namespace

QCoro::Task<void> catchUpInBackground(std::shared_ptr<KuvraNotifier> notifier, BackgroundCatchUpOptions options)
{
    auto background = std::make_shared<BackgroundState>();
    background->vault = options.vault ? options.vault : std::make_shared<SecureStorageVault>(personVaultService);
    auto keys = options.keys ? options.keys : std::make_shared<HardwareSigilbox>();
    auto loading = ShellState::load(*background->vault, keys);
    background->current = co_await loading;
    // Without a stored enrolment there is no Head to ask, and not even the fallback notice is
    // shown.
    if (!background->current)
        co_return;

    std::shared_ptr<ShellLink> link = linkFor(
        *background->current,
        [background](DeviceEnrolment enrolment) { background->store({.enrolment = std::move(enrolment)}); },
        [background](QList<RelayToken> tokens) { background->store({.tokens = std::move(tokens)}); },
        options.link);
    // Kept until the link is closed and the saves are done, then rethrown to the caller.
    std::exception_ptr failure;
    try {
        auto catching = catchUpOnce(link, notifier, background->vault);
        co_await catching;
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed before the last step is queued, so a save requested during closing still stands ahead
    // of it in the chain.
    auto closing = link->close();
    co_await closing;
    // Waits for every save the link asked for.
    auto saved = background->saves.run<void>([]() -> QCoro::Task<void> { co_return; });
    co_await saved;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kuvra
