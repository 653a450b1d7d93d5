// The clock page offscreen, against the test Head over the shell link.
#include "attendance/clock/clock_page.h"
#include "attendance/clock/attendance_icons.h"
#include "attendance/clock/punch_tile.h"
#include "attendance/outbox/punch_outbox.h"
#include "attendance/ports/attendance_backend.h"
#include "attendance/position/position_source.h"

#include "attendance_stores.h"

#include "core/i18n/language.h"
#include "core/providers/provider_scope.h"
#include "section_head/section_head.h"
#include "support/run_task.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/organisms/app_dialog.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::runTask;
using testing::spinUntil;

// The base moment of the tests: waiting punches are placed a number of minutes after it.
const Moment eight = momentFromMs(1'772'326'800'000); // 2026-03-01T01:00:00Z

// A position source that gives what the test sets, counting its reads.
class FakePositionSource final : public PositionSource {
public:
    // Latitude and longitude are in millionths of a degree, so this is -7.7848 and 110.367,
    // followed by the accuracy in metres and the mocked mark. Resetting it stands for a device
    // that gives no position.
    std::optional<PositionFix> fix = PositionFix{-7'784'800, 110'367'000, 8, false};
    int reads = 0;

    QCoro::Task<std::optional<PositionFix>> current() override
    {
        // Counted even when there is no fix, so a test can tell that the position was asked for,
        // or that it was left alone for want of consent.
        ++reads;
        co_return fix;
    }
};

Json meAnswer(Json punches, bool in, Json policy = Json::object())
{
    return Json{{"punches", std::move(punches)}, {"in", in}, {"policy", std::move(policy)}};
}

// Runs a real ClockPage against a test Head, with an in-memory store and a fake position source. A
// test first prepares drafts, stored values and answers, then calls showPage, which returns after
// the first load; from then on it presses buttons and reads back what is visible. Waiting is done
// by spinning the event loop until a condition holds, because the store and the Head both answer
// later.
class ClockPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Most expected texts here are English literals. The language belongs to the whole app, so
        // TearDown sets it back for the tests that follow.
        setAppLanguage(Language::english);
        far.answer(QStringLiteral("attendance.me"), meAnswer(Json::array(), false));
        far.answer(QStringLiteral("attendance.punch"), Json::object());
    }
    void TearDown() override { setAppLanguage(Language::indonesian); }

    void addDraft(const char *kind, int minutes)
    {
        // A separate outbox over the same store leaves a punch behind as an earlier visit would
        // have. Call it before showPage, so that the page's first load finds the draft.
        PunchOutbox outbox(store);
        runTask(outbox.add(QString::fromLatin1(kind), eight + std::chrono::minutes(minutes), std::nullopt));
    }

    // The page in a window, in a scope that supplies the backend, the store and, unless
    // withoutSource, the position source; waits for the first load to end.
    ClockPage *showPage(bool withoutSource = false)
    {
        window = std::make_unique<QWidget>();
        window->resize(480, 800);
        auto scope = ProviderContainer::create();
        // The overrides come before the page is attached to the scope, so no lookup by the page
        // can meet the defaults; the store's default throws.
        scope->overrideWithValue(attendanceBackendProvider, backend);
        scope->overrideWithValue(attendanceStoreProvider, std::static_pointer_cast<KeyValueStore>(store));
        if (!withoutSource)
            scope->overrideWithValue(positionSourceProvider, std::static_pointer_cast<PositionSource>(source));
        // The window owns the page as its parent, and the member is just a plain pointer to it.
        page = new ClockPage(window.get());
        ProviderScope::attach(page, scope);
        page->resize(window->size());
        window->show();
        // A load ends either in content, which has a status text, or in the failure panel, so both
        // are accepted. An EXPECT is used because an ASSERT can't return from a function that has
        // a result.
        EXPECT_TRUE(spinUntil([&] { return statusText() != QString() || failurePanel(); }));
        return page;
    }

    QString statusText() const
    {
        // An empty result covers both no page and no visible text, which lets the waiting
        // conditions call this at any stage of a reload.
        auto *text = page ? visible<StyledText>(page, "statusText") : nullptr;
        return text ? text->text() : QString();
    }
    // Replaced content and closed dialogs linger until deleted: the visible one counts.
    template<typename W>
    static W *visible(const QWidget *parent, const char *name)
    {
        for (W *widget : parent->findChildren<W *>(QString::fromLatin1(name))) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    AppButton *clockButton() const { return visible<AppButton>(page, "clock"); }
    QWidget *failurePanel() const { return page ? page->findChild<QWidget *>(QStringLiteral("watchedFailure")) : nullptr; }
    std::vector<PunchTile *> tiles() const
    {
        std::vector<PunchTile *> shown;
        // Taken in child order, which the tests rely on as the order from top to bottom.
        for (PunchTile *tile : page->findChildren<PunchTile *>()) {
            if (tile->isVisible())
                shown.push_back(tile);
        }
        return shown;
    }
    static QString textOf(QWidget *tile, const char *name)
    {
        // A missing text and an empty one both read as an empty string, so comparing with
        // QString() accepts a tile without a subtitle as well as one with a blank subtitle.
        auto *text = tile->findChild<StyledText *>(QString::fromLatin1(name));
        return text ? text->text() : QString();
    }
    QString snackBar() const
    {
        const AppSnackBar *bar = currentAppSnackBar(window.get());
        return bar ? bar->message() : QString();
    }
    AppDialog *consentDialog() const { return visible<AppDialog>(window.get(), "appDialog"); }
    std::size_t meCalls() const { return far.received(QStringLiteral("attendance.me")).size(); }

    // Presses the clock button and waits for the action and the reload after it.
    void clockAndWait()
    {
        // Noted before the click, so that the reload shows as a higher count. Not being busy is
        // not enough by itself: the content built from the new answer must be there too, or the
        // next step would look at a page between two states.
        const std::size_t before = meCalls();
        clockButton()->click();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(spinUntil([&] { return !page->busy() && meCalls() > before && statusText() != QString(); }));
        QApplication::processEvents();
    }

    // Members are destroyed from the last to the first: the window and its page go before the
    // source, the store and the backend they use, and the Head goes last. The backend is also made
    // from far, so far has to be declared above it.
    testing::SectionHead far;
    std::shared_ptr<AttendanceBackend> backend = far.backend<AttendanceBackend>(false);
    std::shared_ptr<testing::MemoryStore> store = std::make_shared<testing::MemoryStore>();
    std::shared_ptr<FakePositionSource> source = std::make_shared<FakePositionSource>();
    std::unique_ptr<QWidget> window;
    ClockPage *page = nullptr;
};

TEST_F(ClockPageTest, WaitingInThenOutMeansNotClockedInWhateverTheHeadSays)
{
    addDraft("in", 0);
    addDraft("out", 480);
    // This refusal, with the code "failed", keeps a draft waiting, unlike "invalid", which drops
    // it in a later test. Both drafts must survive the first load for this case to exist.
    far.refuse(QStringLiteral("attendance.punch"), "failed", "Try later");
    far.answer(QStringLiteral("attendance.me"),
               meAnswer(Json::array({{{"id", "p1"}, {"person", "alice"}, {"kind", "in"},
                                      {"at", "2026-02-28T01:00:00Z"}, {"received", "2026-02-28T01:00:01Z"}}}),
                        true));
    showPage();

    // The last waiting punch decides the state. The drafts are an in at 01:00 UTC and an out 480
    // minutes later, at 09:00, so the person is out although the Head, which has seen neither,
    // answers in = true.
    EXPECT_EQ(statusText(), QStringLiteral("Not clocked in yet"));
    EXPECT_EQ(clockButton()->label(), QStringLiteral("Clock in"));
    const auto shown = tiles();
    ASSERT_EQ(shown.size(), 3u);
    // Waiting drafts first, newest first, then the Head's punches.
    EXPECT_EQ(textOf(shown[0], "title"), QStringLiteral("Clock-out · ") + when(eight + std::chrono::minutes(480)));
    EXPECT_EQ(textOf(shown[1], "title"), QStringLiteral("Clock-in · ") + when(eight));
    EXPECT_EQ(textOf(shown[0], "subtitle"), QStringLiteral("Waiting to reach the head"));
    EXPECT_EQ(shown[2]->objectName(), QStringLiteral("punch-p1"));
    // This punch has neither "via" nor flags, so there is nothing to say under it.
    EXPECT_EQ(textOf(shown[2], "subtitle"), QString());
    EXPECT_FALSE(page->findChild<StyledText *>(QStringLiteral("empty")));
}

TEST_F(ClockPageTest, WithTheHeadDownOneWaitingInShowsAtWorkAndNoPanel)
{
    // One waiting punch is enough to build the page from what the device knows, so a Head that
    // can't be reached is not shown as a failure.
    addDraft("in", 0);
    far.down();
    showPage();

    EXPECT_EQ(statusText(), QStringLiteral("At work"));
    EXPECT_EQ(clockButton()->label(), QStringLiteral("Clock out"));
    EXPECT_EQ(clockButton()->icon(), attendanceIcons::logout);
    const auto shown = tiles();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(textOf(shown[0], "subtitle"), QStringLiteral("Waiting to reach the head"));
    // A draft has not been judged by the Head yet, so it carries no flag.
    EXPECT_FALSE(shown[0]->findChild<Glyph *>(QStringLiteral("flag")));
    EXPECT_FALSE(failurePanel());
}

TEST_F(ClockPageTest, WithTheHeadDownAndNothingWaitingTheLoadFails)
{
    far.down();
    showPage();
    // The counterpart of the test above: with no draft there is no local state to show, so the
    // panel replaces the content and the clock button is not there either.
    ASSERT_TRUE(failurePanel());
    EXPECT_FALSE(page->findChild<AppButton *>(QStringLiteral("clock")));
}

TEST_F(ClockPageTest, APunchFromOutsideWithAFlagShowsTheSubtitleAndTheFlag)
{
    // The first punch has both a route from outside and a flag, the second has neither, so each
    // mark can be checked present and absent in one load.
    far.answer(QStringLiteral("attendance.me"),
               meAnswer(Json::array({{{"id", "p1"}, {"person", "alice"}, {"kind", "in"}, {"at", "2026-03-01T01:00:00Z"},
                                      {"received", "2026-03-01T01:00:02Z"}, {"via", "relay"}, {"flags", {"outside"}}},
                                     {{"id", "p2"}, {"person", "alice"}, {"kind", "out"}, {"at", "2026-02-28T10:00:00Z"},
                                      {"received", "2026-02-28T10:00:02Z"}}}),
                        true));
    showPage();

    // With nothing waiting, the Head's "in" decides the state.
    EXPECT_EQ(statusText(), QStringLiteral("At work"));
    const auto shown = tiles();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(textOf(shown[0], "title"), QStringLiteral("Clock-in · ") + when(eight));
    // The two remarks come from different fields, "via" and "flags", and are joined by a dot in
    // that order.
    EXPECT_EQ(textOf(shown[0], "subtitle"), QStringLiteral("From outside the shop's network · Outside the work location"));
    auto *flag = shown[0]->findChild<Glyph *>(QStringLiteral("flag"));
    ASSERT_TRUE(flag);
    // Compared with the theme seen by the glyph itself, so the check holds whatever colours the
    // theme uses.
    EXPECT_EQ(flag->color(), controlTheme(flag).scheme.error);
    EXPECT_FALSE(shown[1]->findChild<Glyph *>(QStringLiteral("flag")));
    EXPECT_EQ(shown[1]->findChild<Glyph *>(QStringLiteral("kind"))->icon(), attendanceIcons::logout);
}

TEST_F(ClockPageTest, NoPunchesAtAllSaysSoAndF5LoadsAgain)
{
    showPage();
    EXPECT_EQ(statusText(), QStringLiteral("Not clocked in yet"));
    auto *empty = page->findChild<StyledText *>(QStringLiteral("empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QStringLiteral("No attendance yet."));

    const std::size_t before = meCalls();
    QTest::keyClick(page, Qt::Key_F5);
    // Waits for exactly one more call; a key press that loaded twice could pass this count and let
    // the wait run out.
    EXPECT_TRUE(spinUntil([&] { return meCalls() == before + 1; }));
}

TEST_F(ClockPageTest, ARefusedWaitingPunchIsReportedOnceWithItsMoment)
{
    addDraft("in", 0);
    addDraft("out", 5);
    addDraft("in", 10);
    // Answers are used up in order, one per draft: the in at minute 0 is accepted, the out at
    // minute 5 is refused as invalid, and the in at minute 10 is accepted. A refusal in the middle
    // also shows that sending goes on after it.
    far.answer(QStringLiteral("attendance.punch"), Json::object());
    far.thenRefuse(QStringLiteral("attendance.punch"), "invalid", "Sent too late");
    far.thenAnswer(QStringLiteral("attendance.punch"), Json::object());
    showPage();

    // The message names the refused punch by its own moment, base plus 5 minutes, since the person
    // has no other way to tell which of the three it was.
    EXPECT_EQ(snackBar(), QStringLiteral("Attendance at ") + when(eight + std::chrono::minutes(5))
                              + QStringLiteral(" was refused: Sent too late"));
    // Nothing more is queued behind the first message, so the accepted punches cause none and the
    // refusal is reported once.
    EXPECT_EQ(pendingAppSnackBars(window.get()), 0);
    // Accepted and refused punches both leave the outbox. Keeping the refused one would send and
    // report it again on each load.
    EXPECT_EQ(store->value(QStringLiteral("attendance.outbox")), QStringLiteral("[]"));
    // The Head's answer lists no punches, so a tile here could only be a leftover draft.
    EXPECT_TRUE(tiles().empty());
}

// One combination of position and policy. With withoutSource set, locates has no effect, because
// there is no source to ask.
struct WarningCase {
    const char *name;
    bool withoutSource;
    bool locates;
    bool requireLocation;
    bool warns;
};

class ClockWarning : public ClockPageTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(ClockWarning, WarnsOnlyWhenThePolicyWantsALocationAndThereIsNone)
{
    const WarningCase &c = GetParam();
    // Consent is already given, so no dialog opens; clockAndWait doesn't answer one and would wait
    // in vain.
    store->values[QStringLiteral("attendance.consent")] = QStringLiteral("yes");
    if (!c.locates)
        source->fix.reset();
    far.answer(QStringLiteral("attendance.me"),
               meAnswer(Json::array(), false, Json{{"require_location", c.requireLocation}}));
    showPage(c.withoutSource);
    clockAndWait();

    // The warning needs both a policy that requires a location and a punch without one; either
    // alone stays silent.
    EXPECT_EQ(snackBar(), c.warns ? QStringLiteral("Couldn't read the phone's location: this attendance will be flagged.")
                                  : QString());
    const auto punches = far.received(QStringLiteral("attendance.punch"));
    // The punch is sent in each of the five cases: a missing position is warned about but doesn't
    // stop anyone from clocking in.
    ASSERT_EQ(punches.size(), 1u);
    EXPECT_EQ(punches[0].arguments.at("kind"), "in");
    EXPECT_EQ(punches[0].arguments.contains("position"), c.locates && !c.withoutSource);
    EXPECT_FALSE(consentDialog());
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ClockWarning, ::testing::Values(
    WarningCase{"located", false, true, true, false},
    WarningCase{"noPositionRequired", false, false, true, true},
    WarningCase{"noPositionNotRequired", false, false, false, false},
    WarningCase{"noSourceRequired", true, false, true, true},
    WarningCase{"noSourceNotRequired", true, false, false, false}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(ClockPageTest, TheButtonIsOffWhileAClockActionRunsAndTheHeadGetsThePunchAfterwards)
{
    store->values[QStringLiteral("attendance.consent")] = QStringLiteral("yes");
    showPage();
    // Holding the answer keeps the clock action open for as long as the test needs, so the busy
    // state can be looked at without racing it.
    far.hold(QStringLiteral("attendance.punch"));
    clockButton()->click();
    // Once the request is at the Head the action is past consent, position and storing, and waits
    // for the answer alone.
    ASSERT_TRUE(far.waitFor(QStringLiteral("attendance.punch"), 1));
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(clockButton()->isEnabled());
    clockButton()->click(); // nothing: the first action still runs
    QApplication::processEvents();
    // Still one request: the second click neither sent a punch nor queued one for later.
    EXPECT_EQ(far.heldCount(QStringLiteral("attendance.punch")), 1u);

    const std::size_t before = meCalls();
    // Holding ends before the held request is released, so that anything sent as a result is
    // answered at once and can't get stuck.
    far.stopHolding(QStringLiteral("attendance.punch"));
    far.releaseWith(QStringLiteral("attendance.punch"), 0, Json::object());
    // The reload answers before its content is built: wait for the new button itself.
    ASSERT_TRUE(spinUntil([&] { return meCalls() > before && !page->busy() && clockButton() && clockButton()->isEnabled(); }));
    // The Head's acceptance removes the punch from the outbox, and the single request below shows
    // that the reload did not send it again.
    EXPECT_EQ(store->value(QStringLiteral("attendance.outbox")), QStringLiteral("[]"));
    EXPECT_EQ(far.received(QStringLiteral("attendance.punch")).size(), 1u);
}

TEST_F(ClockPageTest, ConsentIsAskedUntilAllowedAndOnlyYesIsStored)
{
    // A stored "no" counts as not answered: only "yes" stops the question, so the dialog has to
    // appear in spite of this value.
    store->values[QStringLiteral("attendance.consent")] = QStringLiteral("no");
    showPage();
    // Presses the clock button, answers the consent dialog and waits for the reload.
    auto clockAnswering = [&](const std::function<void()> &answer) {
        // Counted before the click for the same reason as in clockAndWait, which can't be used
        // here because the action pauses at the dialog until it is answered.
        const std::size_t before = meCalls();
        clockButton()->click();
        ASSERT_TRUE(spinUntil([&] { return consentDialog() != nullptr && consentDialog()->isVisible(); }));
        answer();
        // Also waits for a clock button, as the reload replaces the content and the next round
        // clicks the new one.
        ASSERT_TRUE(spinUntil([&] { return !page->busy() && meCalls() > before && clockButton(); }));
    };

    // Refused: no position, nothing stored.
    clockAnswering([&] {
        EXPECT_EQ(consentDialog()->findChild<StyledText *>(QStringLiteral("title"))->text(),
                  QStringLiteral("Use the phone's location for attendance?"));
        EXPECT_EQ(consentDialog()->cancelButton()->label(), QStringLiteral("Don't allow"));
        EXPECT_EQ(consentDialog()->confirmButton()->label(), QStringLiteral("Allow"));
        consentDialog()->cancelButton()->click();
    });
    // Dismissed: asked again, still nothing stored.
    clockAnswering([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
    // The value is the "no" from the start, so neither refusing nor dismissing wrote anything.
    // Without consent the position source was not touched either.
    EXPECT_EQ(store->value(QStringLiteral("attendance.consent")), QStringLiteral("no"));
    EXPECT_EQ(source->reads, 0);

    // Allowed: "yes" stored, the position read, and never asked again.
    clockAnswering([&] { consentDialog()->confirmButton()->click(); });
    EXPECT_EQ(store->value(QStringLiteral("attendance.consent")), QStringLiteral("yes"));
    EXPECT_EQ(source->reads, 1);
    clockAndWait();
    EXPECT_FALSE(consentDialog() && consentDialog()->isVisible());
    // The second read comes from a punch without a dialog, so the stored "yes" alone is enough to
    // use the location.
    EXPECT_EQ(source->reads, 2);

    const auto punches = far.received(QStringLiteral("attendance.punch"));
    // Four presses, four punches: refused, dismissed, allowed, and allowed from before. Saying no
    // costs just the position, not the punch.
    ASSERT_EQ(punches.size(), 4u);
    EXPECT_FALSE(punches[0].arguments.contains("position"));
    EXPECT_FALSE(punches[1].arguments.contains("position"));
    EXPECT_EQ(punches[2].arguments.at("position"),
              (Json{{"lat_e6", -7'784'800}, {"lng_e6", 110'367'000}, {"accuracy_m", 8}, {"mocked", false}}));
}

TEST_F(ClockPageTest, WithoutAPositionSourceNoConsentIsAsked)
{
    showPage(true);
    clockAndWait();
    // There is nothing to consent to without a source, so the question is not asked and no answer
    // is stored that would count later, when a source is there.
    EXPECT_FALSE(consentDialog());
    EXPECT_FALSE(store->value(QStringLiteral("attendance.consent")).has_value());
    EXPECT_EQ(far.received(QStringLiteral("attendance.punch")).size(), 1u);
}

// A store fault, the language it is met in and how the message then begins.
struct NotSavedCase {
    enum class Fault { outboxWrite, consentRead };
    const char *name;
    Language language;
    Fault fault;
    const char *expected;
};

class ClockNotSaved : public ClockPageTest, public ::testing::WithParamInterface<NotSavedCase> {};

TEST_P(ClockNotSaved, APunchThatCouldNotBeStoredIsReported)
{
    const NotSavedCase &c = GetParam();
    // Replaces the fixture's English before the page is built.
    setAppLanguage(c.language);
    store->values[QStringLiteral("attendance.consent")] = QStringLiteral("yes");
    showPage();
    // The fault is switched on after the first load, because that load reads the outbox through
    // the same store and has to succeed.
    switch (c.fault) {
    case NotSavedCase::Fault::outboxWrite:
        // From 0 on means each write fails, however many the store has already counted.
        store->failWritesFrom = 0;
        break;
    case NotSavedCase::Fault::consentRead:
        store->failReads = true;
        break;
    }
    const std::size_t before = meCalls();
    clockButton()->click();
    // Just the beginning is compared, which leaves room for anything the message adds after the
    // error's text.
    ASSERT_TRUE(spinUntil([&] { return snackBar().startsWith(QString::fromUtf8(c.expected)); }));
    ASSERT_TRUE(spinUntil([&] { return !page->busy(); }));
    // The button works again after the failure, so the person can try once more.
    EXPECT_TRUE(clockButton()->isEnabled());
    EXPECT_EQ(meCalls(), before); // a failed action does not reload
    // A punch is stored before it is sent. When that step fails the Head must not hear of it, or
    // the person would be told "not saved" about a punch that counts.
    EXPECT_TRUE(far.received(QStringLiteral("attendance.punch")).empty());
    // Nothing was ever written under this key, not even an empty list.
    EXPECT_EQ(store->value(QStringLiteral("attendance.outbox")), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClockNotSaved, ::testing::Values(
    NotSavedCase{"english", Language::english, NotSavedCase::Fault::outboxWrite,
                 "Attendance not saved: The keychain refused the write"},
    NotSavedCase{"indonesian", Language::indonesian, NotSavedCase::Fault::outboxWrite,
                 "Absensi tidak tersimpan: The keychain refused the write"},
    NotSavedCase{"consentStore", Language::english, NotSavedCase::Fault::consentRead,
                 "Attendance not saved: The keychain could not be read"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// A stored outbox that does not read is kept aside, and the page works and punches as with none.
TEST_F(ClockPageTest, AnUnreadableStoredOutboxIsKeptAsideAndThePersonCanPunchAgain)
{
    // Well-formed JSON, but its entry has a number for an id and lacks a kind and a moment, so it
    // parses as JSON and still can't be read as a punch.
    const QString unreadable = QStringLiteral("[{\"id\": 1}]");
    store->values[QStringLiteral("attendance.outbox")] = unreadable;
    store->values[QStringLiteral("attendance.consent")] = QStringLiteral("yes");
    showPage();
    ASSERT_FALSE(failurePanel());
    EXPECT_EQ(statusText(), QStringLiteral("Not clocked in yet"));
    clockAndWait();

    const auto punches = far.received(QStringLiteral("attendance.punch"));
    ASSERT_EQ(punches.size(), 1u);
    EXPECT_EQ(punches[0].arguments.at("kind"), "in");
    // The outbox started afresh, took the new punch and was emptied when the Head accepted it.
    EXPECT_EQ(store->value(QStringLiteral("attendance.outbox")), QStringLiteral("[]"));
    // The key ends in a part this test doesn't know, so the copy is searched for by its prefix.
    // Exactly one must exist, with its text unchanged, so that the old punches are not lost.
    std::vector<QString> kept;
    for (const auto &[key, value] : store->values)
        if (key.startsWith(QStringLiteral("attendance.outbox.unreadable.")))
            kept.push_back(value);
    EXPECT_EQ(kept, std::vector<QString>{unreadable});
}

TEST_F(ClockPageTest, AClockActionWithTheHeadDownKeepsThePunchWaiting)
{
    store->values[QStringLiteral("attendance.consent")] = QStringLiteral("yes");
    showPage();
    // Goes down after the first load, so the page has a clock button to press.
    far.down();
    clockButton()->click();
    // Waits for the status itself, because clockAndWait counts calls arriving at the Head, and the
    // Head is down.
    ASSERT_TRUE(spinUntil([&] { return !page->busy() && statusText() == QStringLiteral("At work"); }));
    const auto shown = tiles();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(textOf(shown[0], "subtitle"), QStringLiteral("Waiting to reach the head"));
    EXPECT_FALSE(failurePanel());

    far.up();
    QTest::keyClick(page, Qt::Key_F5);
    // The reload sends the waiting punch first. The Head's answer still lists none, so the tiles
    // are gone as soon as the draft has left the outbox.
    ASSERT_TRUE(spinUntil([&] { return tiles().empty(); }));
    // One punch arrives in all, so the attempt while the Head was down left no duplicate.
    EXPECT_EQ(far.received(QStringLiteral("attendance.punch")).size(), 1u);
}

TEST_F(ClockPageTest, APageClosedWhileItsPunchIsAtTheHeadLeavesTheOutboxRight)
{
    store->values[QStringLiteral("attendance.consent")] = QStringLiteral("yes");
    showPage();
    far.hold(QStringLiteral("attendance.punch"));
    clockButton()->click();
    ASSERT_TRUE(far.waitFor(QStringLiteral("attendance.punch"), 1));
    // Destroys the page while its punch is under way. The pointer is cleared along with it,
    // because it would otherwise dangle and the helpers test it for null.
    window.reset();
    page = nullptr;

    far.stopHolding(QStringLiteral("attendance.punch"));
    far.releaseWith(QStringLiteral("attendance.punch"), 0, Json::object());
    // The answer is still worked through without the page: the punch leaves the outbox, which is
    // read from the store directly. Otherwise the next page would find it waiting and send it a
    // second time.
    EXPECT_TRUE(spinUntil([&] { return store->value(QStringLiteral("attendance.outbox")) == QStringLiteral("[]"); }));
}

} // namespace
} // namespace kuvra
