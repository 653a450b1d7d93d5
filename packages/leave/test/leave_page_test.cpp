/*
 * Checks an employee's own leave page and the form for asking leave, with the Head's "leave.me"
 * answer as the source of all that is shown. Tests build that answer with type() and overview(),
 * hand it to open(), and read the rows or go on through openForm(), which causes a second read.
 * Dates come from ranges queued on the fake picker before the button is clicked, and requests are
 * compared as the Head received them. Further tests cover refusals, a lost link, repeated session
 * drops on a stepped clock, and the way into the administration.
 */
#include "leave_screens.h"

#include "leave/ask_form.h"
#include "leave/leave_admin_page.h"
#include "leave/leave_frame.h"
#include "leave/leave_page.h"

#include "ui/molecules/app_snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace kuvra::testing {
namespace {

using leave::AskForm;
using leave::LeavePage;

// Fields in extra are added to the id and name or replace them. What a test leaves out stays out
// of the JSON, so the page's defaults come into play.
Json type(const char *id, const char *name, Json extra = Json::object())
{
    Json value{{"id", id}, {"name", name}};
    for (auto &[key, field] : extra.items())
        value[key] = field;
    return value;
}

// Writes all four keys even when they are empty, because the page treats an answer without one of
// them, such as "holidays", as a failure.
Json overview(Json types, Json balances = Json::object(), Json requests = Json::array(), Json holidays = Json::array())
{
    return {{"types", std::move(types)}, {"balances", std::move(balances)}, {"requests", std::move(requests)},
            {"holidays", std::move(holidays)}};
}

// The order matters: the unpaid type with an allowance and the paid one without come before
// "annual", so a form that simply took the first entry would not start on "annual".
const Json someTypes = Json::array({type("unpaid", "Unpaid leave", {{"days_per_year", 30}, {"paid", false}}),
                                    type("sick", "Sick"), type("annual", "Annual", {{"days_per_year", 12}})});

// Holds the page under test and the steps to reach it and its form.
class LeavePageTest : public LeaveScreens {
protected:
    // Puts the answer in place before the page is shown and reads. It returns after a failure as
    // well as after a list, so tests with malformed answers can use it too.
    LeavePage *open(const Json &answer, bool canManage = false)
    {
        far.answer("leave.me", answer);
        page = new LeavePage;
        start(page, canManage);
        EXPECT_TRUE(spinUntil([&] {
            return shows(page, "list") || shows(page, "watchedFailure");
        }));
        return page;
    }

    // The button reads "leave.me" again before the form appears, so the reads are counted before
    // the click and one more is awaited. The checks here don't stop the test, and the result may
    // be null; callers assert it.
    AskForm *openForm()
    {
        const std::size_t reads = far.received("leave.me").size();
        page->findChild<QPushButton *>("askForLeave")->click();
        EXPECT_TRUE(far.waitFor("leave.me", reads + 1));
        EXPECT_TRUE(spinUntil([&] { return dialog<AskForm>() != nullptr; }));
        return dialog<AskForm>();
    }

    QPointer<LeavePage> page;
};

TEST_F(LeavePageTest, BalancesOnlyForTypesWithAnAllowanceThenRequestsThenHolidays)
{
    // Only an allowance above 0 gives a balance row, so "sick" shows none although it has a
    // balance of 4, and neither do -1 or a missing limit. "old" is out of use but has an
    // allowance, so it stays, with 0 left because no balance is given for it.
    const Json answer = overview(
        Json::array({type("annual", "Tahunan", {{"days_per_year", 12}}), type("sick", "Sakit", {{"days_per_year", 0}}),
                     type("minus", "Minus", {{"days_per_year", -1}}), type("plain", "Tanpa"),
                     type("old", "Lama", {{"days_per_year", 3}, {"active", false}})}),
        {{"annual", 7}, {"sick", 4}},
        Json::array({{{"type", "annual"}, {"start", "2026-03-05"}, {"end", "2026-03-06"}, {"half_days", 3},
                      {"status", "approved"}},
                     {{"type", "gone"}, {"start", "2026-04-01"}, {"end", "2026-04-01"}, {"half_days", 1}}}),
        Json::array({{{"name", "Nyepi"}, {"day", "2026-03-19"}}}));
    inBothLanguages([&](Language language) {
        const bool english = language == Language::english;
        open(answer);
        // One list of titles across the page also proves the order of the sections: balances,
        // requests, holidays. The unknown type "gone" is shown by its id.
        EXPECT_EQ(shownTexts(page, "rowTitle"),
                  (QStringList{"Tahunan", "Lama", QStringLiteral("Tahunan \u00b7 2026-03-05 \u2013 2026-03-06"),
                               QStringLiteral("gone \u00b7 2026-04-01 \u2013 2026-04-01"), "Nyepi"}));
        // Balances are half days too: 7 gives 3½. Requests have no text at the end of the row, so
        // the holiday's day follows the balances.
        EXPECT_EQ(shownTexts(page, "rowEnd"),
                  english ? QStringList({QStringLiteral("Days left: 3\u00bd"), "Days left: 0", "2026-03-19"})
                          : QStringList({QStringLiteral("Sisa 3\u00bd hari"), "Sisa 0 hari", "2026-03-19"}));
        // The second request has no status and reads like one with an unknown status.
        EXPECT_EQ(shownTexts(page, "rowSubtitle"),
                  english ? QStringList({QStringLiteral("Days: 1\u00bd \u00b7 Approved"),
                                         QStringLiteral("Days: \u00bd \u00b7 Couldn't be submitted")})
                          : QStringList({QStringLiteral("1\u00bd hari \u00b7 Disetujui"),
                                         QStringLiteral("\u00bd hari \u00b7 Tidak bisa diajukan")}));
        EXPECT_EQ(shownTexts(page, "myRequests"), QStringList{english ? "My requests" : "Pengajuan saya"});
        EXPECT_EQ(shownTexts(page, "holidays"), QStringList{english ? "Holidays" : "Hari libur"});
        TearDown();
    });
}

TEST_F(LeavePageTest, WithoutRequestsOrHolidaysTheHeadingStaysAndTheHolidaysGo)
{
    // A type without an allowance gives no balance row, so the page has no rows at all.
    open(overview(Json::array({type("sick", "Sakit")})));
    EXPECT_TRUE(shownTexts(page, "rowTitle").isEmpty());
    EXPECT_EQ(shownTexts(page, "myRequests"), QStringList{"Pengajuan saya"});
    EXPECT_EQ(shownTexts(page, "noRequests"), QStringList{"Belum ada pengajuan cuti."});
    EXPECT_TRUE(shownTexts(page, "holidays").isEmpty());
    EXPECT_EQ(page->findChildren<QWidget *>("divider").size(), 1);
}

TEST_F(LeavePageTest, AnAnswerOfTheWrongShapeShowsTheErrorPanel)
{
    // In order: a request without "half_days", one with it written as 1.0 and no dates, a type
    // without "id", a balance given as text, an answer without "holidays", and a list in place of
    // the whole object. One bad entry fails the page; it is not skipped.
    const std::vector<Json> answers{
        overview(Json::array({type("annual", "Tahunan")}), Json::object(),
                 Json::array({{{"type", "annual"}, {"start", "2026-03-05"}, {"end", "2026-03-05"}, {"status", "pending"}}})),
        overview(Json::array({type("annual", "Tahunan")}), Json::object(),
                 Json::array({{{"type", "annual"}, {"half_days", 1.0}}})),
        overview(Json::array({{{"name", "No id"}}})),
        overview(Json::array(), {{"annual", "3"}}),
        {{"types", Json::array()}, {"balances", Json::object()}, {"requests", Json::array()}},
        Json::array(),
    };
    for (const Json &answer : answers) {
        // Names the answer in a failure message, since all rounds run the same check.
        SCOPED_TRACE(answer.dump());
        open(answer);
        EXPECT_EQ(shownTexts(page, "watchedFailureText"), QStringList{"Kepala toko tidak terjangkau."});
        TearDown();
    }
}

TEST_F(LeavePageTest, TheRequestCarriesTheDaysTheHalfOnlyForOneDayAndTheReasonAsTyped)
{
    open(overview(someTypes));
    AskForm *form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->type(), "annual");
    auto *send = form->findChild<QPushButton *>("send");
    // Nothing can be sent until dates are picked.
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(form->findChild<QCheckBox *>("halfDay")->isVisible());

    // One day: the half-day switch shows.
    picker->ranges.push_back(DateRange{QDate(2026, 3, 5), QDate(2026, 3, 5)});
    form->findChild<QPushButton *>("pickDates")->click();
    ASSERT_TRUE(spinUntil([&] { return send->isEnabled(); }));
    ASSERT_EQ(picker->asked.size(), 1u);
    EXPECT_EQ(picker->asked[0].initial, QDate(2026, 3, 2)) << "nothing chosen yet: the picker opens on today";
    // With today at 2 March 2026, the days on offer run from one week back, 23 February, to the
    // same date next year.
    EXPECT_EQ(picker->asked[0].first, QDate(2026, 2, 23));
    EXPECT_EQ(picker->asked[0].last, QDate(2027, 3, 2));
    EXPECT_EQ(form->findChild<QPushButton *>("pickDates")->text(), QStringLiteral("5 Mar 2026 \u2013 5 Mar 2026"));
    auto *half = form->findChild<QCheckBox *>("halfDay");
    EXPECT_TRUE(half->isVisible());
    half->setChecked(true);
    QTest::keyClicks(form->findChild<QLineEdit *>("reason"), "   ");
    send->click();
    ASSERT_TRUE(far.waitFor("leave.request", 1));
    // The reason is sent untrimmed, so three blanks arrive as three blanks.
    EXPECT_EQ(far.received("leave.request")[0].arguments,
              (Json{{"type", "annual"}, {"start", "2026-03-05"}, {"end", "2026-03-05"}, {"half", true}, {"reason", "   "}}));
    ASSERT_TRUE(spinUntil([&] { return dialog<AskForm>() == nullptr; }));

    // The switch stays on, but a range of two days is never half a day.
    form = openForm();
    ASSERT_TRUE(form);
    auto *box = form->findChild<QComboBox *>("leaveType");
    // The box keeps the type's id as item data, so the entry is found by id and not by its label
    // or place.
    box->setCurrentIndex(box->findData("sick"));
    // Two picks are needed: the one-day range makes the switch visible so it can be turned on, and
    // the two-day range then hides it again.
    picker->ranges.push_back(DateRange{QDate(2026, 3, 9), QDate(2026, 3, 9)});
    picker->ranges.push_back(DateRange{QDate(2026, 3, 9), QDate(2026, 3, 10)});
    form->findChild<QPushButton *>("pickDates")->click();
    ASSERT_TRUE(spinUntil([&] { return form->findChild<QCheckBox *>("halfDay")->isVisible(); }));
    form->findChild<QCheckBox *>("halfDay")->setChecked(true);
    form->findChild<QPushButton *>("pickDates")->click();
    // The switch disappearing is the sign that the second range has been taken; sending before
    // that could still carry the first.
    ASSERT_TRUE(spinUntil([&] { return !form->findChild<QCheckBox *>("halfDay")->isVisible(); }));
    EXPECT_EQ(picker->asked.back().initial, QDate(2026, 3, 9)) << "the picker opens on the chosen days";
    form->findChild<QPushButton *>("send")->click();
    ASSERT_TRUE(far.waitFor("leave.request", 2));
    // "half" is false although the box is still ticked, because the length of the range decides.
    // An empty reason is sent as "" and not left out.
    EXPECT_EQ(far.received("leave.request")[1].arguments,
              (Json{{"type", "sick"}, {"start", "2026-03-09"}, {"end", "2026-03-10"}, {"half", false}, {"reason", ""}}));
}

TEST_F(LeavePageTest, ARefusalKeepsTheFormAndALostLinkLeavesSendUsable)
{
    open(overview(someTypes));
    AskForm *form = openForm();
    ASSERT_TRUE(form);
    picker->ranges.push_back(DateRange{QDate(2026, 3, 5), QDate(2026, 3, 6)});
    form->findChild<QPushButton *>("pickDates")->click();
    auto *send = form->findChild<QPushButton *>("send");
    ASSERT_TRUE(spinUntil([&] { return send->isEnabled(); }));

    // Queued only now, so the form itself opened over a working link.
    far.refuse("leave.request", "failed", "Not enough days left");
    send->click();
    ASSERT_TRUE(spinUntil([&] { return snackBar(form) == "Not enough days left"; }));
    EXPECT_EQ(dialog<AskForm>(), form);
    // Sending is possible again after a refusal, so the user can change the request and retry.
    EXPECT_TRUE(send->isEnabled());

    far.down();
    send->click();
    // The lost link is reported on the form as well, and the button must come back just as after a
    // refusal.
    ASSERT_TRUE(spinUntil([&] { return pendingAppSnackBars(form) == 1; }));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(dialog<AskForm>(), form);
    // The count stays at the one refused request: the second click never reached the Head.
    EXPECT_EQ(far.received("leave.request").size(), 1u);
}

// A Head that drops the session whenever the page reads: the page reloads on every connection,
// and the link must not redial at once each time. Once the Head answers again, the page shows its
// list within one back-off step, by itself.
TEST_F(LeavePageTest, AHeadThatDropsTheSessionOnTheReadIsNotRedialledInALoopAndThePageRecovers)
{
    const auto step = std::chrono::milliseconds(500);
    // open() can't be used in this test, since it would set a normal answer for "leave.me".
    far.script("leave.me", CallAnswer::drop());
    page = new LeavePage;
    start(page);
    ASSERT_TRUE(spinUntil([&] { return shows(page, "watchedFailure"); }));
    // Each step lets its traffic through and waits for any session it opened to end: the clock
    // stands still while one is open, so however slowly a loaded machine carries the loopback
    // traffic, a session lives no time on the clock and the back-off is the one the steps made.
    const auto settle = [&](const std::function<bool()> &until) {
        // The result is not checked. This short spin gives a dial set off by the clock step time
        // to begin; otherwise the next wait could pass at once on sessions that ended earlier.
        spinUntil(until, std::chrono::milliseconds(5));
        // An ASSERT inside a lambda leaves only the lambda. The failure is recorded, but the loops
        // below carry on.
        ASSERT_TRUE(spinUntil([&] { return until() || far.head().everyConnectionEnded(); }, std::chrono::seconds(10)));
    };
    // Advances 60 seconds in 120 steps of 500 ms.
    for (auto passed = std::chrono::milliseconds(0); passed < std::chrono::seconds(60); passed += step) {
        far.clock.advance(step);
        // A condition that is never true makes each step wait until all its sessions have ended.
        settle([] { return false; });
    }
    // Two connections at least prove that the link keeps trying. Ten at most over 120 steps prove
    // that the waits grow, as a redial at each step would come to about 120.
    EXPECT_GE(far.head().connectionCount(), 2u);
    EXPECT_LE(far.head().connectionCount(), 10u);
    // Between two attempts the page shows the failure, during one it loads: never a list.
    EXPECT_FALSE(shows(page, "list"));

    far.answer("leave.me", overview(someTypes));
    const std::int64_t healed = far.clock.nowMs();
    // The limit is measured on the test clock, not in real time. Because of the <=, one more step
    // is still made when exactly the ceiling has passed, so a retry due at that moment is not
    // missed.
    while (!shows(page, "list") && far.clock.nowMs() - healed <= std::chrono::milliseconds(ShellLink::backOffCeiling).count()) {
        far.clock.advance(step);
        settle([&] { return shows(page, "list"); });
    }
    EXPECT_TRUE(shows(page, "list"));
}

TEST_F(LeavePageTest, AFailedSecondReadOpensNoForm)
{
    open(overview(someTypes));
    // Refuses only from here on: the first read has already filled the page, so it is the read
    // behind the button that fails.
    far.refuse("leave.me", "failed", "No");
    page->findChild<QPushButton *>("askForLeave")->click();
    ASSERT_TRUE(far.waitFor("leave.me", 2));
    // Time for a form or message to appear wrongly, as their absence can't be waited for.
    QTest::qWait(50);
    EXPECT_EQ(dialog<AskForm>(), nullptr);
    EXPECT_EQ(snackBar(), "");
}

TEST_F(LeavePageTest, OnlyAManagerGetsTheAdministration)
{
    open(overview(someTypes));
    // For others the button is not created at all, rather than hidden or disabled.
    EXPECT_EQ(page->findChild<QToolButton *>("administrationAction"), nullptr);
    EXPECT_TRUE(page->findChild<QPushButton *>("askForLeave")->isVisible());
    // The right to manage is given to the backend in start(), so the second half needs a new
    // window.
    TearDown();

    open(overview(someTypes), true);
    auto *manage = page->findChild<QToolButton *>("administrationAction");
    ASSERT_TRUE(manage);
    EXPECT_EQ(manage->toolTip(), "Cuti semua orang");
    manage->click();
    // Asserted first, so that top() is asked only when a page has been pushed.
    ASSERT_EQ(stack->depth(), 1);
    EXPECT_TRUE(qobject_cast<leave::LeaveAdminPage *>(stack->top()));
    // The opened page also starts its own read, so it shares a working backend.
    EXPECT_TRUE(far.waitFor("leave.requests", 1));
}

} // namespace
} // namespace kuvra::testing
