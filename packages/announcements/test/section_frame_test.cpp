/*
 * Checks how a watched view shows what its loads bring, and what guard answers and shows when an
 * action ends. The far side is scripted: a test sets it to answer, refuse or hold a call, lets a
 * start, a notice or a click trigger that call, then reads the result from the widgets in the
 * window. The script has to be in place before the trigger. Held calls are released by index, so a
 * test picks the order in which answers arrive.
 */
#include "announcement_screens.h"

#include "announcements/announcements_frame.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/section/guard.h"
#include "ui/section/watched.h"

#include "sync/errors.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

namespace kuvra::testing {
namespace {

// A watched view of the text of "probe.read" answers, over the announcements notices; an answer
// of none gives nothing.
class SectionFrame : public AnnouncementScreens {
protected:
    // Both lambdas share ownership of probe, so the backend lives as long as the view can still
    // load or listen. The label's object name is what shown() looks for.
    Watched<QString> *makeView()
    {
        auto probe = far.backend<announcements::AnnouncementsBackend>(false);
        auto *view = new Watched<QString>(
            [probe]() -> QCoro::Task<std::optional<QString>> { return read(probe); },
            [probe] { return probe->changes(); },
            [](QWidget *, const QString &value, std::function<void()>) {
                auto *label = new QLabel(value);
                label->setObjectName("value");
                return label;
            },
            announcements::panelTexts);
        return view;
    }

    // Takes the pointer by value, so the coroutine frame keeps the backend alive while the answer
    // is awaited. A null answer becomes nullopt; any other answer that is not a string makes get
    // throw.
    static QCoro::Task<std::optional<QString>> read(std::shared_ptr<announcements::AnnouncementsBackend> probe)
    {
        auto asked = probe->call("probe.read");
        const Json answer = co_await asked;
        if (answer.is_null())
            co_return std::nullopt;
        co_return QString::fromStdString(answer.get<std::string>());
    }

    // A widget that exists but is hidden counts as absent. The value is tried first, then the
    // failure, then the spinner, so just one state is reported.
    QString shown() const
    {
        if (auto *label = window->findChild<QLabel *>("value"); label && label->isVisible())
            return label->text();
        if (auto *failure = window->findChild<QWidget *>("watchedFailure"); failure && failure->isVisible())
            return "(failure)";
        if (auto *progress = window->findChild<QProgressBar *>("watchedProgress"); progress && progress->isVisible())
            return "(progress)";
        return "(nothing)";
    }

    bool showsSoon(const QString &expected)
    {
        return spinUntil([&] { return shown() == expected; });
    }
};

TEST_F(SectionFrame, OnlyTheNewestLoadIsShownWhateverOrderTheAnswersComeIn)
{
    // The first load, and the one of the notice the link gives as it connects.
    far.hold("probe.read");
    start(makeView());
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("probe.read") == 2; }));
    EXPECT_EQ(shown(), "(progress)");
    far.releaseWith("probe.read", 1, "first");
    ASSERT_TRUE(showsSoon("first"));
    far.releaseWith("probe.read", 0, "zero");
    // Gives the outdated answer time to be handled; an immediate check would pass even if "zero"
    // replaced the newer text a moment later.
    QTest::qWait(30);
    EXPECT_EQ(shown(), "first");

    // Each of these three notices must load: the topic alone, an empty list, and the topic among
    // others.
    far.notify({"announcements"});
    far.notify({});
    far.notify({"announcements", "leave"});
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("probe.read") == 3; }));
    // Answered 3, 1, 2: the third stays, and the old content stays until then.
    EXPECT_EQ(shown(), "first");
    far.releaseWith("probe.read", 2, "third");
    ASSERT_TRUE(showsSoon("third"));
    far.releaseWith("probe.read", 0, "one");
    // Index 0 again, because releasing "one" took it out of the held calls and "two" moved up.
    far.releaseWith("probe.read", 0, "two");
    QTest::qWait(50);
    EXPECT_EQ(shown(), "third");

    // A notice of another topic loads nothing.
    far.notify({"leave"});
    QTest::qWait(50);
    // Two loads at the start and three from the notices make five.
    EXPECT_EQ(far.received("probe.read").size(), 5u);
}

TEST_F(SectionFrame, FailuresAndSuccessesReplaceEachOtherAndNoneKeepsTheSpinner)
{
    inBothLanguages([&](Language language) {
        // The second language must begin with a fresh window, not with the spinner the first round
        // ended on.
        window.reset();
        far.refuse("probe.read", "forbidden", "Not yours");
        start(makeView());
        ASSERT_TRUE(showsSoon("(failure)"));
        const bool en = language == Language::english;
        // The panel shows its own text in the current language, not the refusal's "Not yours".
        EXPECT_EQ(window->findChild<StyledText *>("watchedFailureText")->text(),
                  en ? "Can't reach the head." : "Kepala toko tidak terjangkau.");
        EXPECT_EQ(window->findChild<AppButton *>("watchedRetry")->label(), en ? "Try again" : "Coba lagi");

        far.answer("probe.read", "back");
        far.notify({"announcements"});
        ASSERT_TRUE(showsSoon("back"));
        far.refuse("probe.read", "closed", "The link is closed");
        far.notify({});
        ASSERT_TRUE(showsSoon("(failure)"));
        // Arrives as JSON null, which read() turns into nullopt, so the failure gives way to the
        // spinner.
        far.answer("probe.read", nullptr);
        far.notify({});
        ASSERT_TRUE(showsSoon("(progress)"));
    });
}

TEST_F(SectionFrame, TryAgainKeepsThePanelUntilTheNewOutcome)
{
    far.refuse("probe.read", "unavailable", "Busy");
    start(makeView());
    ASSERT_TRUE(showsSoon("(failure)"));
    // Held before the click, so the retry stays open while the test checks that the failure is
    // still shown.
    far.hold("probe.read");
    QTest::mouseClick(window->findChild<AppButton *>("watchedRetry"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("probe.read") == 1; }));
    EXPECT_EQ(shown(), "(failure)");
    far.releaseWith("probe.read", 0, "here");
    EXPECT_TRUE(showsSoon("here"));
}

TEST_F(SectionFrame, ARemovedViewLoadsNoMore)
{
    far.answer("probe.read", "value");
    auto *root = new QWidget;
    auto *layout = new QVBoxLayout(root);
    // The view sits inside a root of its own, so it can be deleted while the window stays.
    QPointer<Watched<QString>> view = makeView();
    layout->addWidget(view);
    start(root);
    ASSERT_TRUE(showsSoon("value"));
    far.notify({"announcements"});
    ASSERT_TRUE(far.waitFor("probe.read", 3));
    QTest::qWait(30);
    // Counted after the wait, so a load still on its way is not taken for one made after the
    // delete.
    const std::size_t loads = far.received("probe.read").size();
    delete view;
    far.notify({"announcements"});
    far.notify({});
    QTest::qWait(50);
    EXPECT_EQ(far.received("probe.read").size(), loads);
}

// What guard answers and shows for each way an action ends.
TEST_F(SectionFrame, GuardAnswersTrueForAnyResultAndShowsOnlyARefusal)
{
    auto *root = new QWidget;
    start(root);
    // Runs one command under guard to its end and gives back guard's answer.
    auto guarded = [&](const char *name) {
        return runTask(guard(root, [this, name]() -> QCoro::Task<void> {
            auto sending = backend->command(name, Json::object());
            co_await sending;
        }));
    };
    far.answer("post.value", {{"ok", true}});
    far.answer("post.none", nullptr);
    far.refuse("post.refused", "forbidden", "Only managers may post");
    EXPECT_TRUE(guarded("post.value"));
    EXPECT_TRUE(guarded("post.none"));
    EXPECT_EQ(snackBar(), "");
    EXPECT_FALSE(guarded("post.refused"));
    EXPECT_EQ(snackBar(), "Only managers may post");

    // A refusal that comes after the screen went shows nothing and still answers false.
    far.hold("post.late");
    bool answered = false;
    // Starts as true, so the false expected below can only come from guard.
    bool result = true;
    QPointer<QWidget> page = new QWidget(root);
    // The coroutine's captures must outlive it, so the lambda is named.
    const auto late = [&]() -> QCoro::Task<void> {
        auto running = guard(page, [this]() -> QCoro::Task<void> {
            auto sending = backend->command("post.late", Json::object());
            co_await sending;
        });
        result = co_await running;
        answered = true;
    };
    auto task = late();
    // The call must be under way before the page is deleted, or the late refusal would not be
    // tested.
    ASSERT_TRUE(spinUntil([&] { return far.heldCount("post.late") == 1; }));
    delete page;
    far.release("post.late", 0, CallAnswer::withError("forbidden", "Too late"));
    ASSERT_TRUE(spinUntil([&] { return answered; }));
    EXPECT_FALSE(result);
    EXPECT_EQ(pendingAppSnackBars(window.get()), 0);

    // Anything else than a refusal reaches the caller unchanged.
    EXPECT_THROW(runTask(guard(root, []() -> QCoro::Task<void> {
                     throw StateError("not a refusal");
                     // Not reached, but co_return makes the lambda a coroutine, so the error is
                     // thrown inside its task.
                     co_return;
                 })),
                 StateError);
    far.down();
    EXPECT_THROW(
        {
            try {
                guarded("post.value");
            } catch (const CallFailed &) {
                // With CallFailed caught here nothing leaves the block, so EXPECT_THROW fails as
                // well.
                ADD_FAILURE() << "The connection error arrived as a refusal";
            }
        },
        std::exception);
}

} // namespace
} // namespace kuvra::testing
