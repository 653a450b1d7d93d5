/*
 * Drives the notice catch-up and the push registration against a scripted Head, then compares what
 * was recorded: the calls the Head received, the entries the notifier was shown and the cursor
 * left in an in-memory vault. A catch-up sends the stored cursor as "after", shows what comes back
 * and stores how far it came. The vault and the notifier's token are set before the code under
 * test runs, and waiting is done by spinning until a recorded count or list is reached.
 */
#include "kuvra_people/notices.h"

#include "people_rig.h"

#include "core/i18n/language.h"

#include "head_link/head_link.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using people_test::company;
using people_test::Json;
using people_test::PeopleRig;
using people_test::RecordingNotifier;
using testing::CallAnswer;
using testing::ReceivedCall;
using testing::runTask;
using testing::spinUntil;

// Both ends are included, and a first above last gives an empty array: noticesFrom(11, 12) holds
// two notices, noticesFrom(11, 10) none. The watcher tests rely on the empty case when the cursor
// already stands at the Head's latest.
Json noticesFrom(std::int64_t first, std::int64_t last)
{
    Json notices = Json::array();
    for (std::int64_t id = first; id <= last; ++id)
        notices.push_back({{"id", id}, {"title", "Notice " + std::to_string(id)}, {"body", "b"}});
    return notices;
}

// Inclusive at both ends like noticesFrom, so the same two arguments give the ids expected from a
// served page.
QList<std::int64_t> idsFrom(std::int64_t first, std::int64_t last)
{
    QList<std::int64_t> ids;
    for (std::int64_t id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}

// The Head's answer to "notices.since", given the cursor it was asked after (none for {}).
using NoticesHead = std::function<Json(std::optional<std::int64_t> after)>;

// One stored cursor, the Head that answers it and the state expected afterwards. The asked list
// holds the arguments of the calls in order, so it also fixes how many pages are requested; an
// empty object in it is a call sent without "after".
struct CursorCase {
    const char *name;
    std::optional<QString> stored;
    NoticesHead answer;
    QList<std::int64_t> shown;
    std::optional<QString> cursor;
    std::vector<Json> asked;
};

void serveNotices(PeopleRig &rig, NoticesHead head)
{
    // The function is captured by copy, so it outlives the caller's argument. A call without
    // "after" reaches it as none, which means that a Head function that dereferences its argument
    // needs a numeric cursor in the vault.
    rig.answers["notices.since"] = [head](const ReceivedCall &call) {
        const auto after = call.arguments.find("after");
        return CallAnswer::withResult(
            head(after == call.arguments.end() ? std::nullopt : std::optional<std::int64_t>(after->get<std::int64_t>())));
    };
}

TEST(NoticeCatchUp, MovesTheCursorAsTheHeadNumbersItsNotices)
{
    // With no usable cursor, latest is stored and nothing is shown. A latest below the cursor, 3
    // against 50, also shows nothing and resets the cursor to 3. An empty list with latest 12
    // leaves the cursor at 10, so latest alone does not move it forward. When ids 11 to 20 come
    // twice they are shown twice, but the second page ends at 20 again and the catch-up stops;
    // without that stop, a Head repeating the page under latest 40 would be asked forever.
    const std::vector<CursorCase> cases = {
        {"first catch-up only stores latest", std::nullopt,
         [](auto) { return Json{{"latest", 7}}; }, {}, "7", {Json::object()}},
        {"a cursor that is not a number counts as none", "ten",
         [](auto) { return Json{{"latest", 7}}; }, {}, "7", {Json::object()}},
        {"two new notices", "10",
         [](auto) { return Json{{"latest", 12}, {"notices", noticesFrom(11, 12)}}; }, {11, 12}, "12", {{{"after", 10}}}},
        {"a page at a time until latest", "10",
         [](std::optional<std::int64_t> after) {
             // The first page ends at 20, below latest 40, so a second call goes out with "after"
             // 20. That page ends at 40, which equals latest, and no third call follows.
             return *after == 10 ? Json{{"latest", 40}, {"notices", noticesFrom(11, 20)}}
                                 : Json{{"latest", 40}, {"notices", noticesFrom(21, 40)}};
         },
         idsFrom(11, 40), "40", {{{"after", 10}}, {{"after", 20}}}},
        {"the Head's numbering went back", "50",
         [](auto) { return Json{{"latest", 3}, {"notices", noticesFrom(1, 3)}}; }, {}, "3", {{{"after", 50}}}},
        {"nothing new leaves the cursor", "10",
         [](auto) { return Json{{"latest", 12}, {"notices", Json::array()}}; }, {}, "10", {{{"after", 10}}}},
        {"ids that stop rising end the catch-up", "10",
         [](auto) { return Json{{"latest", 40}, {"notices", noticesFrom(11, 20)}}; },
         idsFrom(11, 20) + idsFrom(11, 20), "20", {{{"after", 10}}, {{"after", 20}}}},
        {"ids below the cursor never move it back", "10",
         [](auto) { return Json{{"latest", 40}, {"notices", noticesFrom(5, 6)}}; }, {5, 6}, "10", {{{"after", 10}}}},
    };
    for (const CursorCase &c : cases) {
        SCOPED_TRACE(c.name);
        PeopleRig rig;
        // The vault is replaced before the watcher is built, because the watcher is given the
        // pointer that the rig holds at that moment.
        if (c.stored)
            rig.vault = std::make_shared<MemoryVault>(QMap<QString, QString>{{noticeCursorKey, *c.stored}});
        serveNotices(rig, c.answer);
        auto notifier = std::make_shared<RecordingNotifier>();
        NoticeWatcher watcher(rig.link, notifier, rig.vault);
        runTask(watcher.catchUp());
        EXPECT_EQ(notifier->shownIds(), c.shown);
        // QMap::value gives an empty string for a key that is not stored, so an expected cursor of
        // none is compared as empty too.
        EXPECT_EQ(rig.vault->values().value(noticeCursorKey), c.cursor.value_or(QString()));
        EXPECT_EQ(rig.argumentsOf("notices.since"), c.asked);
    }
}

TEST(NoticeCatchUp, KeepsOnlyConsolePagesAndGivesAMissingBodyAsEmpty)
{
    PeopleRig rig;
    rig.vault = std::make_shared<MemoryVault>(QMap<QString, QString>{{noticeCursorKey, "10"}});
    // Of the two pages, "/head/requests/4" is kept and "/elsewhere" becomes none, while the
    // section beside the dropped page stays. A null body and an absent body both come out as an
    // empty string.
    rig.answer("notices.since",
               Json{{"latest", 13},
                    {"notices",
                     {{{"id", 11}, {"title", "Leave"}, {"body", "Approved"}, {"page", "/head/requests/4"}, {"section", "leave"}},
                      {{"id", 12}, {"title", "Moved"}, {"body", nullptr}, {"page", "/elsewhere"}, {"section", "people"}},
                      {{"id", 13}, {"title", "Bare"}}}}});
    auto notifier = std::make_shared<RecordingNotifier>();
    NoticeWatcher watcher(rig.link, notifier, rig.vault);
    runTask(watcher.catchUp());
    const QList<NoticeEntry> expected = {
        {.body = "Approved", .id = 11, .page = "/head/requests/4", .section = "leave", .title = "Leave"},
        {.body = "", .id = 12, .page = std::nullopt, .section = "people", .title = "Moved"},
        {.body = "", .id = 13, .page = std::nullopt, .section = std::nullopt, .title = "Bare"},
    };
    EXPECT_EQ(notifier->shown, expected);
    // The three notices of one answer reach the notifier in a single show, not one by one.
    EXPECT_EQ(notifier->shows, 1);
    EXPECT_EQ(rig.vault->values().value(noticeCursorKey), "13");
}

TEST(NoticeCatchUp, AFailureShowsNothingAndLeavesTheCursor)
{
    // Each answer as written, so that a float reaches the device as the Head sent it.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"latest as 1.0", R"({"latest":12.0,"notices":[{"id":11,"title":"t"}]})"},
        {"a notice without a title", R"({"latest":12,"notices":[{"id":11},{"id":12,"title":"t"}]})"},
        {"no notices list", R"({"latest":12})"},
        {"not an object", "[1,2]"},
    };
    for (const auto &[name, answer] : cases) {
        SCOPED_TRACE(name);
        PeopleRig rig;
        rig.vault = std::make_shared<MemoryVault>(QMap<QString, QString>{{noticeCursorKey, "10"}});
        // The text goes out through rawResult, since a Json built in the test could not represent
        // how the number was written.
        CallAnswer raw;
        raw.rawResult = answer;
        rig.answers["notices.since"] = [raw](const ReceivedCall &) { return raw; };
        auto notifier = std::make_shared<RecordingNotifier>();
        NoticeWatcher watcher(rig.link, notifier, rig.vault);
        runTask(watcher.catchUp()); // never fails
        // One call and a live connection show that a malformed answer is neither asked for again
        // nor treated as a fault of the link. The cursor stays at 10, so the same notices can
        // still be fetched later.
        EXPECT_EQ(rig.argumentsOf("notices.since").size(), 1u);
        EXPECT_TRUE(rig.link->connected());
        EXPECT_TRUE(notifier->shown.isEmpty());
        EXPECT_EQ(rig.vault->values().value(noticeCursorKey), "10");
    }
}

TEST(NoticeWatcher, CatchesUpOnEveryConnectionAndNoticesChangeUntilDisposed)
{
    PeopleRig rig;
    rig.vault = std::make_shared<MemoryVault>(QMap<QString, QString>{{noticeCursorKey, "10"}});
    std::int64_t latest = 10;
    // latest is captured by reference, so assigning to it later changes what the Head reports
    // next. Dereferencing after is valid here because the vault starts with cursor 10. At latest
    // 10 the range is 11 to 10, an empty list.
    serveNotices(rig, [&latest](std::optional<std::int64_t> after) {
        return Json{{"latest", latest}, {"notices", noticesFrom(*after + 1, latest)}};
    });
    auto notifier = std::make_shared<RecordingNotifier>();
    NoticeWatcher watcher(rig.link, notifier, rig.vault);
    watcher.start();

    // The connection's "anything may have changed" catches up.
    runTask(rig.link->reconnect());
    ASSERT_TRUE(spinUntil([&] { return rig.argumentsOf("notices.since").size() == 1; }));

    latest = 12;
    // Connections are taken in the order they were made: this is the one from the reconnect above,
    // and the next call to nextConnection, after the retry, gives the second.
    testing::HeadConnection &first = rig.head.nextConnection();
    ASSERT_TRUE(first.waitForHandshake());
    first.sendChanged({"notices"});
    ASSERT_TRUE(spinUntil([&] { return notifier->shownIds() == QList<std::int64_t>{11, 12}; }));
    first.sendChanged({"leave"});

    // A lost connection comes back after the retry delay and catches up again.
    latest = 13;
    first.closeChannel();
    ASSERT_TRUE(spinUntil([&] { return !rig.link->connected(); }));
    // The retry runs on the rig's clock, so the link stays down until the test moves that clock
    // forward by the full delay.
    rig.clock.advance(ShellLink::retryDelay);
    ASSERT_TRUE(spinUntil([&] { return notifier->shownIds() == QList<std::int64_t>{11, 12, 13}; }));
    // The three calls are the first connection, the "notices" change and the second connection.
    // The "leave" change sent in between added none.
    EXPECT_EQ(rig.argumentsOf("notices.since").size(), 3u);
    EXPECT_EQ(rig.vault->values().value(noticeCursorKey), "13");

    watcher.dispose();
    latest = 14;
    testing::HeadConnection &second = rig.head.nextConnection();
    ASSERT_TRUE(second.waitForHandshake());
    second.sendChanged({"notices"});
    // A call there and back on the same link gives the change sent just before it time to arrive.
    // Checking the count straight away would prove nothing, since a watcher still listening might
    // not have heard the change yet.
    runTask(rig.link->call("head.info"));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.argumentsOf("notices.since").size(), 3u);
}

TEST(NoticeWatcher, WakeUpsCatchUpThenRegister)
{
    PeopleRig rig;
    rig.vault = std::make_shared<MemoryVault>(QMap<QString, QString>{{noticeCursorKey, "10"}});
    serveNotices(rig, [](std::optional<std::int64_t> after) {
        return Json{{"latest", 11}, {"notices", noticesFrom(*after + 1, 11)}};
    });
    // Both flags are on and the notifier has a token, the combination needed for "push.register"
    // to be sent at all.
    rig.answer("push.status", Json{{"enabled", true}, {"relay", true}});
    rig.answer("push.register", Json::object());
    auto notifier = std::make_shared<RecordingNotifier>();
    notifier->token = "token-1";
    NoticeWatcher watcher(rig.link, notifier, rig.vault);
    watcher.start();
    notifier->wakeEvents.publish({});
    // The connection the catch-up makes also announces "anything may have changed", which
    // registers once more.
    ASSERT_TRUE(spinUntil([&] { return rig.argumentsOf("push.register").size() == 2; }));
    // Notice 11 is shown once however many catch-ups ran: with the cursor at 11, a further call
    // gets noticesFrom(12, 11), which is empty.
    EXPECT_EQ(notifier->shownIds(), QList<std::int64_t>{11});
    for (const Json &arguments : rig.argumentsOf("push.register"))
        EXPECT_EQ(arguments, (Json{{"token", "token-1"}}));
    // Other calls are filtered out and only the first entry is compared. The wake-up's work and
    // the connection's own announcement may interleave after that, but the catch-up has to come
    // before any registration.
    std::vector<QString> order;
    for (const ReceivedCall &call : rig.calls)
        if (call.name == "notices.since" || call.name == "push.register")
            order.push_back(call.name);
    EXPECT_EQ(order.front(), "notices.since");
}

TEST(NoticeWatcher, RegistersForPushOnlyWithPushAndTheRelayOnAndAToken)
{
    // Registration needs both flags as real booleans and a token. The text "true" does not count
    // as true, and a status that is not an object counts as off instead of raising an error.
    const struct {
        const char *name;
        Json status;
        std::optional<QString> token;
        bool registers;
    } cases[] = {
        {"enabled without the relay", Json{{"enabled", true}, {"relay", false}}, "t", false},
        {"both on", Json{{"enabled", true}, {"relay", true}}, "t", true},
        {"both on without a token", Json{{"enabled", true}, {"relay", true}}, std::nullopt, false},
        {"enabled as text", Json{{"enabled", "true"}, {"relay", true}}, "t", false},
        {"not an object", Json(true), "t", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PeopleRig rig;
        rig.answer("push.status", c.status);
        rig.answer("push.register", Json::object());
        auto notifier = std::make_shared<RecordingNotifier>();
        notifier->token = c.token;
        NoticeWatcher watcher(rig.link, notifier, rig.vault);
        runTask(watcher.registerPush());
        // The status is read once in every case, even without a token; what the cases decide is
        // whether "push.register" follows.
        EXPECT_EQ(rig.argumentsOf("push.status").size(), 1u);
        EXPECT_EQ(rig.argumentsOf("push.register").size(), c.registers ? 1u : 0u);
    }
}

TEST(NoticeWatcher, APushChangeRegistersAgain)
{
    PeopleRig rig;
    rig.answer("push.status", Json{{"enabled", false}});
    rig.answer("notices.since", Json{{"latest", 1}});
    auto notifier = std::make_shared<RecordingNotifier>();
    NoticeWatcher watcher(rig.link, notifier, rig.vault);
    watcher.start();
    runTask(rig.link->reconnect());
    testing::HeadConnection &connection = rig.head.nextConnection();
    ASSERT_TRUE(connection.waitForHandshake());
    connection.sendChanged({"push"});
    ASSERT_TRUE(spinUntil([&] { return rig.argumentsOf("push.status").size() == 1; }));
}

TEST(CatchUpOnce, ShowsOneGenericNotificationWhenTheCatchUpFails)
{
    PeopleRig rig;
    rig.vault = std::make_shared<MemoryVault>(QMap<QString, QString>{{noticeCursorKey, "10"}});
    auto notifier = std::make_shared<RecordingNotifier>();
    setAppLanguage(Language::english);
    // NoticeWatcher::catchUp stays silent on a failure, while this entry point shows one general
    // notice with id 0 and no page or section. The cursor stays at 10, so the notices that could
    // not be read are not skipped.
    runTask(catchUpOnce(rig.link, notifier, rig.vault)); // "notices.since" is unknown here
    const QList<NoticeEntry> expected = {
        {.body = "There's something new. Open Kuvra Work to see it.", .id = 0, .title = "Kuvra Work"}};
    EXPECT_EQ(notifier->shown, expected);
    EXPECT_EQ(rig.vault->values().value(noticeCursorKey), "10");
    // The language is shared by the whole process and outlives the test, so it is set back for the
    // tests that run after it.
    setAppLanguage(Language::indonesian);
}

TEST(CatchUpInBackground, CatchesUpOverALinkOfItsOwnAndStoresWhatTheLinkChanged)
{
    PeopleRig rig(QList<RelayToken>{});
    rig.vault = std::make_shared<MemoryVault>(QMap<QString, QString>{{noticeCursorKey, "10"}});
    // The background catch-up is given no link, only a vault to read the enrolment from, so the
    // state has to be saved there first.
    runTask(rig.state(QList<RelayToken>{}).save(*rig.vault));
    rig.answer("notices.since", Json{{"latest", 11}, {"notices", noticesFrom(11, 11)}});
    rig.answer("relay.tokens", Json{{"tokens", TokenWallet::encode(company().tokens)}});
    auto notifier = std::make_shared<RecordingNotifier>();
    BackgroundCatchUpOptions options{rig.vault, std::make_shared<SoftwareSigilbox>(), rig.options()};

    runTask(catchUpInBackground(notifier, options));
    EXPECT_EQ(notifier->shownIds(), QList<std::int64_t>{11});
    EXPECT_EQ(rig.vault->values().value(noticeCursorKey), "11");
    // The link made for this run does not outlive it: the Head sees its connection end once the
    // task is done.
    EXPECT_TRUE(rig.head.nextConnection().waitForEnd());

    // Without a stored enrolment there is nothing to do.
    auto empty = std::make_shared<MemoryVault>();
    runTask(catchUpInBackground(notifier, {empty, std::make_shared<SoftwareSigilbox>(), rig.options()}));
    // The count is still the 1 from the first run, so an empty vault ends the task before any
    // connection is opened.
    EXPECT_EQ(rig.head.connectionCount(), 1u);
}

} // namespace
} // namespace kuvra
