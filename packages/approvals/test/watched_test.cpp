/*
 * Checks the view that loads a value, builds a widget from it and loads again on change notices.
 * The fixture gives it three functions: a read of "probe.read" on the fake backend, the fake's
 * stream of notices, and a builder that makes a label and keeps the reload action it is handed.
 * Tests queue or defer answers, trigger loads by showing the view, sending a notice, reloading or
 * retrying, and compare what is visible. Deferred answers let them end loads in a chosen order, or
 * after the view is gone.
 */
#include "approval_screen_fixture.h"

#include "approvals/watched.h"

#include "sync/json_read.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

namespace kuvra::testing {
namespace {

using approvals::Watched;

// A watched view of the text of "probe.read" answers, over the fake's notices.
class WatchedViews : public ::testing::Test {
protected:
    // The window is left hidden, since showing it is what starts the first load.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
    }
    // The language outlives a test, so it is put back for the next one.
    void TearDown() override { setAppLanguage(Language::indonesian); }

    Watched<QString> *makeView() { return makeView(window.get()); }
    Watched<QString> *makeView(QWidget *parent)
    {
        // Captured as a shared pointer by value, so the functions kept in the view hold the
        // backend alive themselves.
        auto fake = backend;
        auto *view = new Watched<QString>([fake]() -> QCoro::Task<QString> { return read(fake); },
            [fake] { return fake->changes(); },
            [this](QWidget *, const QString &value, std::function<void()> reload) {
                // Overwritten at each build, so it belongs to the content built last.
                reloadAction = std::move(reload);
                auto *label = new QLabel(value);
                label->setObjectName("value");
                return label;
            },
            parent);
        view->resize(400, 300);
        return view;
    }

    // Static, with the pointer as a parameter: the coroutine frame owns its share of the backend
    // and needs no fixture while suspended.
    static QCoro::Task<QString> read(std::shared_ptr<FakeApprovalBackend> fake)
    {
        auto asked = fake->call("probe.read");
        const Json answer = co_await asked;
        // Throws when "text" is not a string, which is how an answer such as {"text": 7} becomes a
        // failed load.
        co_return QString::fromStdString(json::requireString(answer, "text"));
    }

    // Names what the user would see, content first. Widgets must be visible and not merely exist,
    // so hidden ones are passed over; before the window is shown the result is "(nothing)".
    QString shown() const
    {
        if (auto *label = window->findChild<QLabel *>("value"); label && label->isVisible())
            return label->text();
        if (auto *failure = window->findChild<QWidget *>("watchedFailure"); failure && failure->isVisible())
            return "(failure)";
        if (auto *progress = window->findChild<QProgressBar *>("watchedProgress");
            progress && progress->isVisible())
            return "(loading)";
        return "(nothing)";
    }

    std::size_t calls() const { return backend->arrived().size(); }

    // Declared before backend, whose initializer uses it. Members are destroyed in reverse order,
    // so the window and its views go before the backend.
    const TestCompany c;
    std::shared_ptr<FakeApprovalBackend> backend = std::make_shared<FakeApprovalBackend>(c, c.owner);
    std::unique_ptr<QWidget> window;
    std::function<void()> reloadAction;
};

TEST_F(WatchedViews, LoadsWhenFirstShownAndReloadsOnEveryNotice)
{
    backend->answer("probe.read", {{"text", "one"}});
    backend->answer("probe.read", {{"text", "two"}});
    backend->answer("probe.read", {{"text", "three"}});
    makeView();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls(), 0u); // nothing until it is shown
    window->show();
    EXPECT_EQ(shown(), "(loading)");
    EXPECT_TRUE(spinUntil([&] { return shown() == "one"; }));
    EXPECT_EQ(backend->listeners(), 1u);

    backend->notify({"leave"}); // not this topic
    backend->notify({"approval"});
    EXPECT_TRUE(spinUntil([&] { return shown() == "two"; }));
    // The first load and the "approval" notice make two; a load for "leave" would have made three.
    EXPECT_EQ(calls(), 2u);
    reloadAction(); // the builder's reload
    EXPECT_TRUE(spinUntil([&] { return shown() == "three"; }));
}

TEST_F(WatchedViews, OnlyTheLatestStartedLoadIsShown)
{
    backend->answer("probe.read", {{"text", "first"}});
    makeView();
    window->show();
    ASSERT_TRUE(spinUntil([&] { return shown() == "first"; }));

    // Deferrals are met in the order they are made, so older belongs to the first notice and newer
    // to the second.
    DeferredAnswer older = backend->defer("probe.read");
    DeferredAnswer newer = backend->defer("probe.read");
    // A notice without topics also starts a load.
    backend->notify({});
    backend->notify({"approval"});
    ASSERT_TRUE(spinUntil([&] { return older.asked() && newer.asked(); }));
    EXPECT_EQ(shown(), "first"); // the old content stays while loads run
    newer.resolve({{"text", "newer"}});
    ASSERT_TRUE(spinUntil([&] { return shown() == "newer"; }));
    // The earlier load ends last. Its answer must be dropped, or stale content would replace the
    // newer.
    older.resolve({{"text", "older"}});
    QTest::qWait(20);
    EXPECT_EQ(shown(), "newer");
}

TEST_F(WatchedViews, AFailedOrMalformedLoadShowsTheFailureUntilALoadSucceeds)
{
    backend->answer("probe.read", {{"text", 7}}); // malformed: the text is no text
    inBothLanguages([&](Language language) {
        const bool en = language == Language::english;
        // A top-level view of its own for each language, destroyed at the end of the pass so that
        // it takes no later answers.
        std::unique_ptr<QWidget> view(makeView(nullptr));
        view->show();
        ASSERT_TRUE(spinUntil([&] { return view->findChild<QWidget *>("watchedFailure"); }));
        EXPECT_EQ(view->findChild<StyledText *>("watchedFailureText")->text(),
            en ? "Can't reach the head. Trying again…" : "Kepala toko tidak terjangkau. Mencoba lagi…");
        EXPECT_EQ(view->findChild<AppButton *>("watchedRetry")->label(), en ? "Try again" : "Coba lagi");
    });

    backend->fail("probe.read", "unavailable", "Head offline");
    auto *view = makeView();
    window->show();
    ASSERT_TRUE(spinUntil([&] { return shown() == "(failure)"; }));
    // Deferred before the click, so the retry stays open long enough to see what is shown
    // meanwhile.
    DeferredAnswer slow = backend->defer("probe.read");
    QTest::mouseClick(view->findChild<AppButton *>("watchedRetry"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return slow.asked(); }));
    EXPECT_EQ(shown(), "(failure)"); // kept while "Try again" runs
    slow.resolve({{"text", "back"}});
    EXPECT_TRUE(spinUntil([&] { return shown() == "back"; }));
}

TEST_F(WatchedViews, ANoticeAfterTheViewIsGoneStartsNothing)
{
    backend->answer("probe.read", {{"text", "one"}});
    auto *view = makeView();
    window->show();
    ASSERT_TRUE(spinUntil([&] { return shown() == "one"; }));
    DeferredAnswer pending = backend->defer("probe.read");
    backend->notify({"approval"});
    ASSERT_TRUE(spinUntil([&] { return pending.asked(); }));
    // Two calls by now: the first load and the pending one. The count must still be two at the
    // end.
    const std::size_t before = calls();

    // Deleted while its second load is still running, so both the subscription and the unfinished
    // load are put to the test.
    delete view;
    EXPECT_EQ(backend->listeners(), 0u); // unsubscribed at once
    backend->notify({"approval"});
    pending.resolve({{"text", "late"}}); // a load that ends after the view went shows nowhere
    QTest::qWait(20);
    EXPECT_EQ(calls(), before);
}

} // namespace
} // namespace kuvra::testing
