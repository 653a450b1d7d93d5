/*
 * Exercises the notifiers by counting their changed signals and reading their state. For the
 * asynchronous one, Answers stands in for the loader and keeps a stream per load, in the order the
 * loads began, so a test decides when each load ends, with what, and in which order. Answers only
 * arrive as events run, which is why the tests spin or process events before they look.
 */
#include "core/providers/async_value.h"
#include "core/providers/change_notifier.h"
#include "core/routing/router_refresh.h"

#include "sync/event_stream.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

TEST(ValueNotifier, TellsListenersOnlyOfRealChanges)
{
    ValueNotifier<int> count(1);
    int calls = 0;
    QObject::connect(&count, &ChangeNotifier::changed, [&] { ++calls; });
    // The value is already 1, so this call must stay silent; only the change to 2 counts.
    count.setValue(1);
    count.setValue(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(count.value(), 2);
}

TEST(RouterRefresh, NotifiesUntilDisposed)
{
    RouterRefresh refresh;
    int redirects = 0;
    QObject::connect(&refresh, &ChangeNotifier::changed, [&] { ++redirects; });
    refresh.notifyListeners();
    refresh.notifyListeners();
    EXPECT_EQ(redirects, 2);
    refresh.dispose();
    refresh.notifyListeners();
    EXPECT_EQ(redirects, 2);
    EXPECT_TRUE(refresh.disposed());
}

// Each load waits for the test to hand it an answer; ending a load's stream fails it.
struct Answers {
    // Shared with the waiting coroutine, so a stream stays valid for whichever of the two lasts
    // longer.
    std::vector<std::shared_ptr<EventStream<int>>> loads;
    AsyncNotifier<int>::Loader loader()
    {
        return [this]() -> QCoro::Task<int> {
            auto stream = std::make_shared<EventStream<int>>();
            loads.push_back(stream);
            auto next = co_await stream->next();
            if (!next)
                throw CallFailed("unavailable", "No head found");
            co_return *next;
        };
    }
};

TEST(AsyncNotifier, LoadingThenDataThenErrorOnInvalidate)
{
    Answers answers;
    AsyncNotifier<int> value(answers.loader());
    int changes = 0;
    QObject::connect(&value, &ChangeNotifier::changed, [&] { ++changes; });
    EXPECT_TRUE(value.state().isLoading());
    // Reading the value while loading is a StateError; after a failed load, further down, the same
    // read throws that load's own error.
    EXPECT_THROW(value.state().value(), StateError);

    answers.loads.at(0)->push(7);
    ASSERT_TRUE(testing::spinUntil([&] { return value.state().hasValue(); }));
    EXPECT_EQ(value.state().value(), 7);

    value.invalidate();
    EXPECT_TRUE(value.state().isLoading());
    answers.loads.at(1)->finish();
    ASSERT_TRUE(testing::spinUntil([&] { return value.state().hasError(); }));
    EXPECT_EQ(value.state().errorText(), QStringLiteral("CallFailed(unavailable): No head found"));
    EXPECT_THROW(value.state().value(), CallFailed);
    // The data, the return to loading and the error make three. The first loading state came
    // before the listener was connected.
    EXPECT_EQ(changes, 3);
}

TEST(AsyncNotifier, ASupersededLoadIsDropped)
{
    Answers answers;
    AsyncNotifier<int> value(answers.loader());
    value.invalidate();
    // Construction started one load and invalidate() a second, without waiting for the first to
    // end.
    ASSERT_EQ(answers.loads.size(), 2u);
    answers.loads[1]->push(2);
    ASSERT_TRUE(testing::spinUntil([&] { return value.state().hasValue(); }));
    // The first load answers last, with an older value that must not win.
    answers.loads[0]->push(1);
    // Gives the late answer its chance to arrive; without this the check would pass too early to
    // prove anything.
    QCoreApplication::processEvents();
    EXPECT_EQ(value.state().value(), 2);
}

TEST(AsyncNotifier, AnAnswerAfterTheNotifierIsGoneIsHarmless)
{
    Answers answers;
    {
        AsyncNotifier<int> value(answers.loader());
    }
    // The notifier ended with the block above while its load still waited. Getting past these
    // lines without a crash is the whole test.
    answers.loads.at(0)->push(5);
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace
} // namespace kuvra
