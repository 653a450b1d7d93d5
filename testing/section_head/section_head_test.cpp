#include "section_head/section_head.h"

#include "announcements/announcements_backend.h"
#include "attendance/ports/attendance_backend.h"
#include "core/providers/provider_container.h"
#include "expense/expense_backend.h"
#include "leave/leave_backend.h"
#include "people/people_backend.h"

#include "support/run_task.h"
#include "sync/errors.h"

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

using Json = nlohmann::json;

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
    EXPECT_EQ(runTask(backend->command("announcements.pin", {{"id", "p1"}, {"pinned", true}})),
              (Json{{"m", "announcements.pin"}, {"a", {{"id", "p1"}, {"pinned", true}}}}));

    const auto received = far.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].name, "announcements.unread");
    EXPECT_EQ(received[0].arguments, Json::object());
    EXPECT_FALSE(received[0].cmd.has_value());
    EXPECT_EQ(received[1].arguments, (Json{{"id", "p1"}, {"pinned", true}}));
    EXPECT_TRUE(received[1].signatureValid);

    // The connection's own empty notice, then only notices that concern the topic.
    far.notify({"leave"});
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
    auto ask = [&](std::optional<Json> &into) -> QCoro::Task<void> {
        auto asking = backend->call("expense.all");
        into = co_await asking;
    };
    auto one = ask(first);
    ASSERT_TRUE(far.waitFor("expense.all", 1));
    auto two = ask(second);
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("expense.all") == 2; }));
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
        ADD_FAILURE() << refusal.what();
    } catch (const std::exception &) {
    }
    far.up();
    EXPECT_NO_THROW(runTask(backend->call("attendance.me")));
}

} // namespace
} // namespace kuvra::testing
