/*
 * Checks the sections' scripted far side first, then uses it to load real section pages. A backend
 * passes calls and commands over a loopback link to the test Head, which replies from answers
 * queued by call name, while notices travel the other way and are filtered by topic. A script has
 * to be in place before the call it is meant for, so the page cases set their answers before they
 * open a page. The tasks need a turning event loop, hence runTask and spinUntil.
 */
#include "section_head/section_head.h"

#include "announcements/announcements_backend.h"
#include "attendance/ports/attendance_backend.h"
#include "core/providers/provider_container.h"
#include "expense/expense_backend.h"
#include "leave/leave_backend.h"
#include "people/people_backend.h"

#include "announcements/announcements_page.h"
#include "attendance/everyone/attendance_page.h"
#include "attendance/ports/attendance_clock.h"
#include "expense/expense_admin_page.h"
#include "expense/expense_page.h"
#include "leave/leave_admin_page.h"
#include "people/people_page.h"
#include "section_head/section_screens.h"
#include "ui/section/long_list.h"

#include "support/run_task.h"
#include "sync/errors.h"

#include <gtest/gtest.h>

#include <QScrollBar>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

// Reads provider in a new container with no overrides and gives the StateError's message. Any
// other exception escapes and fails the test, and a read that succeeds gives "(no failure)", which
// matches none of the expected texts.
template<typename Port>
std::string readFailure(const Provider<Port> &provider)
{
    auto container = ProviderContainer::create();
    try {
        container->read(provider);
    } catch (const StateError &error) {
        return error.message();
    }
    return "(no failure)";
}

TEST(SectionProviders, FailUntilTheHostOverridesThem)
{
    EXPECT_EQ(readFailure(attendanceBackendProvider), "The host must override attendanceBackendProvider");
    EXPECT_EQ(readFailure(people::peopleBackendProvider), "The host must override peopleBackendProvider");
    EXPECT_EQ(readFailure(leave::leaveBackendProvider), "The host must override leaveBackendProvider");
    EXPECT_EQ(readFailure(expense::expenseBackendProvider), "The host must override expenseBackendProvider");
    EXPECT_EQ(readFailure(announcements::announcementsBackendProvider),
              "The host must override announcementsBackendProvider");

    auto container = ProviderContainer::create();
    SectionHead far;
    auto backend = far.backend<leave::LeaveBackend>(true);
    container->overrideWithValue(leave::leaveBackendProvider, backend);
    EXPECT_EQ(container->read(leave::leaveBackendProvider), backend);
}

// Appends each notice to seen until the stream ends. An empty set is still a notice, since only an
// optional without a value stops the loop. The changes are taken by value so they live in the
// coroutine's frame across suspensions; seen is a reference and must outlive the task.
QCoro::Task<void> collect(TopicChanges changes, std::vector<QSet<QString>> &seen)
{
    while (true) {
        auto next = changes.next();
        auto notice = co_await next;
        if (!notice)
            co_return;
        seen.push_back(*notice);
    }
}

TEST(SectionHeadRig, CarriesCallsCommandsAndNoticesOfItsTopic)
{
    SectionHead far;
    auto backend = far.backend<announcements::AnnouncementsBackend>(false);
    EXPECT_FALSE(backend->canManage());
    EXPECT_TRUE(far.backend<people::PeopleBackend>(true)->canManage());

    std::vector<QSet<QString>> seen;
    auto listening = collect(backend->changes(), seen);

    far.answer("announcements.unread", 3);
    EXPECT_EQ(runTask(backend->call("announcements.unread")), Json(3));
    // Nothing is scripted for this name and demo is unset, so the Head echoes the request: the
    // name under "m", the arguments under "a".
    EXPECT_EQ(runTask(backend->command("announcements.pin", {{"id", "p1"}, {"pinned", true}})),
              (Json{{"m", "announcements.pin"}, {"a", {{"id", "p1"}, {"pinned", true}}}}));

    // The call made without arguments arrives as an empty object and carries no cmd; the command
    // arrives with a signature the Head could verify.
    const auto received = far.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].name, "announcements.unread");
    EXPECT_EQ(received[0].arguments, Json::object());
    EXPECT_FALSE(received[0].cmd.has_value());
    EXPECT_EQ(received[1].arguments, (Json{{"id", "p1"}, {"pinned", true}}));
    EXPECT_TRUE(received[1].signatureValid);

    // The connection's own empty notice, then only notices that concern the topic.
    far.notify({"leave"});
    // Passes because one of its topics matches, and arrives whole, with "leave" still in it. The
    // plain "leave" notice before it is dropped, so seen gets one from the connection and two from
    // here, 3 in all.
    far.notify({"announcements", "leave"});
    far.notify({});
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[0], QSet<QString>());
    EXPECT_EQ(seen[1], (QSet<QString>{"announcements", "leave"}));
    EXPECT_EQ(seen[2], QSet<QString>());
}

TEST(SectionHeadRig, QueuesHoldsAndRefusesByName)
{
    SectionHead far;
    auto backend = far.backend<expense::ExpenseBackend>(true);
    // The queue holds 1 and then 2: the first call takes 1, the second gets 2, and as 2 is the
    // last answer left it serves the third call as well.
    far.answer("expense.mine", 1);
    far.thenAnswer("expense.mine", 2);
    EXPECT_EQ(runTask(backend->call("expense.mine")), Json(1));
    EXPECT_EQ(runTask(backend->call("expense.mine")), Json(2));
    EXPECT_EQ(runTask(backend->call("expense.mine")), Json(2));

    far.refuse("expense.claim", "forbidden", "Not yours");
    try {
        runTask(backend->command("expense.claim", Json::object()));
        ADD_FAILURE() << "The refusal did not arrive";
    } catch (const CallFailed &refusal) {
        EXPECT_EQ(refusal.code(), "forbidden");
        EXPECT_EQ(refusal.message(), "Not yours");
    }

    far.hold("expense.all");
    std::optional<Json> first, second;
    // The captures live in the lambda object and not in the coroutine's frame, so ask must stay
    // alive, along with first and second, until both tasks are done.
    auto ask = [&](std::optional<Json> &into) -> QCoro::Task<void> {
        auto asking = backend->call("expense.all");
        into = co_await asking;
    };
    auto one = ask(first);
    // The first call has to arrive before the second starts; that fixes the held indexes as 0 for
    // first and 1 for second.
    ASSERT_TRUE(far.waitFor("expense.all", 1));
    auto two = ask(second);
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("expense.all") == 2; }));
    // Releasing the newer call first shows that a reply finds its own caller rather than the
    // oldest waiter. It also leaves the older call at index 0, where the next release expects it.
    far.releaseWith("expense.all", 1, "second");
    ASSERT_TRUE(spinUntil([&] { return second.has_value(); }));
    EXPECT_FALSE(first.has_value());
    far.releaseWith("expense.all", 0, "first");
    ASSERT_TRUE(spinUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, Json("first"));
}

TEST(SectionHeadRig, AHeadThatIsDownFailsWithTheConnectionErrorNotARefusal)
{
    SectionHead far;
    auto backend = far.backend<AttendanceBackend>(false);
    runTask(backend->call("attendance.me"));
    far.down();
    try {
        runTask(backend->call("attendance.me"));
        ADD_FAILURE() << "The call went through";
    } catch (const CallFailed &refusal) {
        // Handlers are tried in order, so a refusal is caught here and reported before the general
        // handler below can accept it as a connection error.
        ADD_FAILURE() << refusal.what();
    } catch (const std::exception &) {
    }
    far.up();
    EXPECT_NO_THROW(runTask(backend->call("attendance.me")));
}


// A list the Head makes long opens at once and holds a few screens of row widgets, wherever it
// is scrolled: people, everyone's leave and claims, one's own claims, the news and a week of
// everyone's punches.
class LongSectionLists : public SectionScreens {};

TEST_F(LongSectionLists, MakeOnlyTheRowsNearTheView)
{
    constexpr int length = 3000;
    const auto many = [](const std::function<Json(int)> &item) {
        Json items = Json::array();
        for (int i = 0; i < length; ++i)
            items.push_back(item(i));
        return items;
    };
    const auto id = [](const char *prefix, int i) { return std::string(prefix) + std::to_string(i); };
    // One page to try: answer scripts the Head, open sets the page's overrides in the container
    // and builds it, and row is the object name of the page's row widgets, or null to go by the
    // list's own count of made rows.
    struct Case {
        const char *what;
        std::function<void()> answer;
        std::function<QWidget *(ProviderContainer &)> open;
        const char *row;
    };
    const Case cases[] = {
        {"people",
         [&] {
             far.answer("people.list", Json{{"people", many([&](int i) {
                                                 return Json{{"id", id("p", i)}, {"name", id("Orang ", i)}};
                                             })},
                                            {"branches", Json::object()}});
         },
         [&](ProviderContainer &scope) -> QWidget * {
             scope.overrideWithValue(people::peopleBackendProvider, far.backend<people::PeopleBackend>(true));
             return new people::PeoplePage;
         },
         "personRow"},
        {"everyone's leave",
         [&] {
             far.answer("leave.requests", many([&](int i) {
                            return Json{{"name", id("Orang ", i)}, {"person", id("p", i)}, {"type", "annual"},
                                        {"start", "2026-03-05"}, {"end", "2026-03-06"}, {"half_days", 4},
                                        {"status", "pending"}};
                        }));
             far.answer("leave.types", Json::array());
         },
         [&](ProviderContainer &scope) -> QWidget * {
             scope.overrideWithValue(leave::leaveBackendProvider, far.backend<leave::LeaveBackend>(true));
             return new leave::LeaveAdminPage;
         },
         "requestRow"},
        {"everyone's claims",
         [&] {
             // Even indexes are pending and odd ones approved, 1500 of each, so a list of the
             // pending claims alone would fall short of the awaited length.
             far.answer("expense.claims", many([&](int i) {
                            return Json{{"id", id("c", i)}, {"name", id("Orang ", i)}, {"person", id("p", i)},
                                        {"amount", 5000}, {"category", "Makan"}, {"day", "2026-03-01"},
                                        {"status", i % 2 == 0 ? "pending" : "approved"}};
                        }));
         },
         [&](ProviderContainer &scope) -> QWidget * {
             scope.overrideWithValue(expense::expenseBackendProvider, far.backend<expense::ExpenseBackend>(true));
             return new expense::ExpenseAdminPage;
         },
         "claimRow"},
        {"one's own claims",
         [&] {
             far.answer("expense.me", many([&](int i) {
                            return Json{{"id", id("c", i)}, {"amount", 5000}, {"category", "Makan"},
                                        {"day", "2026-03-01"}, {"status", "pending"}};
                        }));
         },
         [&](ProviderContainer &scope) -> QWidget * {
             scope.overrideWithValue(expense::expenseBackendProvider, far.backend<expense::ExpenseBackend>(false));
             return new expense::ExpensePage;
         },
         "claimRow"},
        {"the news",
         [&] {
             far.answer("announcements.feed",
                        Json{{"posts", many([&](int i) {
                                  return Json{{"id", id("n", i)}, {"title", id("Kabar ", i)},
                                              {"publishedAt", "2026-03-01T03:00:00Z"}, {"read", true}};
                              })}});
         },
         [&](ProviderContainer &scope) -> QWidget * {
             scope.overrideWithValue(announcements::announcementsBackendProvider,
                                     far.backend<announcements::AnnouncementsBackend>(false));
             return new announcements::AnnouncementsPage;
         },
         "postRow"},
        {"a week of punches",
         [&] {
             // 01:00 UTC on 1 March is 08:00 in Jakarta, the day before the fixture's clock, which
             // the page is given below in place of the real time.
             far.answer("attendance.punches", many([&](int i) {
                            return Json{{"id", id("t", i)}, {"person", id("p", i)}, {"kind", "in"},
                                        {"at", "2026-03-01T01:00:00Z"}, {"received", "2026-03-01T01:00:01Z"},
                                        {"flags", Json::array()}, {"name", id("Orang ", i)}};
                        }));
         },
         [&](ProviderContainer &scope) -> QWidget * {
             scope.overrideWithValue(attendanceBackendProvider, far.backend<AttendanceBackend>(true));
             scope.overrideWithValue<Clock>(attendanceClockProvider, clock);
             return new AttendancePage;
         },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.answer();
        auto scope = ProviderContainer::create();
        QWidget *page = c.open(*scope);
        show(page, scope);
        LongList *list = nullptr;
        // The list is looked up again on each turn, as it may not exist until the answer has come.
        // The count may exceed 3000 if a page adds entries of its own.
        ASSERT_TRUE(spinUntil([&] {
            list = window->findChild<LongList *>();
            return list && list->isVisible() && list->count() >= length;
        }));
        QCoreApplication::processEvents();
        const auto made = [&] {
            return c.row ? int(window->findChildren<QWidget *>(QString::fromLatin1(c.row)).size()) : list->madeRows();
        };
        // Guards the upper limit: a misspelt row name would find no widgets, and 0 would pass as
        // at most 100.
        EXPECT_GT(made(), 0);
        EXPECT_LE(list->madeRows(), 100);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        // The rows at the top of the view come at once, the rest a few a turn.
        EXPECT_TRUE(spinUntil([&] { return list->rowWidget(list->count() - 1) != nullptr; }));
        // A widget given to deleteLater remains a child, and findChildren would still count it,
        // until its DeferredDelete event is delivered. Sending those events now lets the checks
        // below see just the rows still in use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(list->rowWidget(0), nullptr);
        EXPECT_LE(made(), 100);
        // The window goes while this case's container is still in scope, since TearDown runs just
        // once, after the last case.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace kuvra::testing
