// The user's requests and the two request forms offscreen, against the test Head.
#include "attendance/clock/clock_page.h"
#include "attendance/records/moment.h"
#include "attendance/requests/correction_form.h"
#include "attendance/requests/my_requests_page.h"
#include "attendance/requests/overtime_form.h"

#include "request_screens.h"

#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/tap_target.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_segmented.h"
#include "ui/section/section_list.h"

#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::spinUntil;
using testing::visible;

const QString myRequests = QStringLiteral("attendance.myRequests");
const QString request = QStringLiteral("attendance.request");

// The requests page over a Head that lists no requests and takes every request.
class MyRequestsTest : public testing::RequestScreens {
protected:
    // These answers stand until a test gives others, so a test that needs rows sets its own before
    // showPage.
    MyRequestsTest()
    {
        far.answer(myRequests, Json::array());
        far.answer(request, Json::object());
    }

    // Makes a new page on each call and points page at it, so passes over languages or answers
    // check the newest page and not one loaded earlier.
    MyRequestsPage *showPage()
    {
        page = new MyRequestsPage;
        open(page, false);
        return page;
    }

    // Opens the form of the menu entry named entry and gives it once shown.
    template<typename Form>
    Form *openForm(const char *entry, const char *name)
    {
        press(page, "request");
        EXPECT_TRUE(page->menu());
        // Unlike a click, trigger() leaves the popup open, so the menu is closed by hand
        // afterwards. The wait then looks the form up by name until it is shown.
        page->menu()->findChild<QAction *>(QString::fromLatin1(entry))->trigger();
        page->menu()->close();
        Form *form = nullptr;
        EXPECT_TRUE(spinUntil([&] { return (form = visible<Form>(page, name)) != nullptr; }));
        return form;
    }
    // Looks the form up by name on each spin and keeps no pointer, as a closed form may be hidden
    // or already deleted.
    template<typename Form>
    bool closed(const char *name) const
    {
        return spinUntil([&] { return !visible<Form>(page, name); });
    }

    // Sends the form and gives what the Head received.
    Json sendAndRead(QWidget *form)
    {
        // Counted before Send, so the wait is for this form's own call and not one from an earlier
        // pass; back() then gives the newest. It returns once the Head has the call, which can be
        // before the form has shown the outcome.
        const std::size_t before = far.received(request).size();
        press(form, "send");
        EXPECT_TRUE(far.waitFor(request, before + 1));
        return sent(request).back();
    }

    QStringList rowTexts(bool subtitles) const
    {
        QStringList texts;
        for (ListRow *row : page->findChildren<ListRow *>(QStringLiteral("requestRow")))
            if (row->isVisible())
                texts << (subtitles ? row->subtitleLabel() : row->titleLabel())->text();
        return texts;
    }

    MyRequestsPage *page = nullptr;
};

// The answer mixes whole and incomplete entries, and each still gets a row: an entry without a
// kind but with a punch shows as a correction, and the punch "break" shows as a clock-out.
TEST_F(MyRequestsTest, RowsShowEachKindWithItsStateAndReason)
{
    far.answer(myRequests, Json::parse(R"([
        {"kind": "overtime", "at": "2026-03-04", "minutes": 90, "status": "approved", "reason": "stock count"},
        {"kind": "correction", "punch": "in", "at": "2026-03-04T01:15:00Z", "status": "pending", "reason": "late bus"},
        {"kind": "correction", "punch": "break", "at": "2026-03-04T10:00:00Z", "status": "in_progress", "reason": "a"},
        {"kind": "correction", "punch": "out", "at": "2026-03-04T10:00:00Z", "status": "", "reason": "b"},
        {"kind": "correction", "punch": "out", "at": "2026-03-04T10:00:00Z", "reason": "c"},
        {"punch": "in", "at": "2026-03-04T02:00:00Z", "status": "rejected", "reason": "d"},
        {"kind": "overtime", "at": "2026-03-03", "minutes": 30, "status": "cancelled", "reason": "e"},
        {"kind": "overtime", "at": "2026-03-02", "minutes": 15, "status": "expired", "reason": "f"}
    ])"));
    testing::inBothLanguages([&](Language) {
        showPage();
        ASSERT_FALSE(failed(page));
        // Built inside the language loop, so when formats under the language being checked.
        // Jakarta is UTC+7: 01:15Z is 08:15, 10:00Z is 17:00 and 02:00Z is 09:00.
        const QString eightFifteen = when(parseMoment(QStringLiteral("2026-03-04T01:15:00Z")));
        const QString fivePm = when(parseMoment(QStringLiteral("2026-03-04T10:00:00Z")));
        const QString nine = when(parseMoment(QStringLiteral("2026-03-04T02:00:00Z")));
        // The rows keep the order of the answer: the correction at 02:00Z stays below those at
        // 10:00Z.
        EXPECT_EQ(rowTexts(false),
                  (QStringList{say("Lembur 2026-03-04 · 90 menit", "Overtime: 2026-03-04 · 90 min"),
                               say("Koreksi Masuk · ", "Correction: Clock-in · ") + eightFifteen,
                               say("Koreksi Pulang · ", "Correction: Clock-out · ") + fivePm,
                               say("Koreksi Pulang · ", "Correction: Clock-out · ") + fivePm,
                               say("Koreksi Pulang · ", "Correction: Clock-out · ") + fivePm,
                               say("Koreksi Masuk · ", "Correction: Clock-in · ") + nine,
                               say("Lembur 2026-03-03 · 30 menit", "Overtime: 2026-03-03 · 30 min"),
                               say("Lembur 2026-03-02 · 15 menit", "Overtime: 2026-03-02 · 15 min")}));
        // "in_progress", an empty status and a missing one share one text, so a state the page has
        // no words for reads as not submitted rather than as pending.
        EXPECT_EQ(rowTexts(true),
                  (QStringList{say("Disetujui · stock count", "Approved · stock count"),
                               say("Menunggu persetujuan · late bus", "Waiting for approval · late bus"),
                               say("Tidak bisa diajukan · a", "Couldn't be submitted · a"),
                               say("Tidak bisa diajukan · b", "Couldn't be submitted · b"),
                               say("Tidak bisa diajukan · c", "Couldn't be submitted · c"),
                               say("Ditolak · d", "Rejected · d"), say("Dibatalkan · e", "Cancelled · e"),
                               say("Kedaluwarsa · f", "Expired · f")}));
        EXPECT_FALSE(visible<QLabel>(page, "noRequests"));
        EXPECT_EQ(page->windowTitle(), say("Pengajuan", "Requests"));
    });
}

TEST_F(MyRequestsTest, NoRequestsSaySoAndTheMenuOpensBothForms)
{
    testing::inBothLanguages([&](Language) {
        showPage();
        auto *none = visible<QLabel>(page, "noRequests");
        ASSERT_TRUE(none);
        EXPECT_EQ(none->text(), say("Belum ada pengajuan.", "No requests yet."));

        press(page, "request");
        ASSERT_TRUE(page->menu());
        QStringList entries;
        for (QAction *action : page->menu()->actions())
            entries << action->text();
        EXPECT_EQ(entries, (QStringList{say("Koreksi absensi", "Attendance correction"), say("Lembur", "Overtime")}));
        // Closed here because openForm presses the button again and works on the menu that opens
        // then.
        page->menu()->close();

        auto *correction = openForm<CorrectionForm>("correction", "correctionForm");
        EXPECT_EQ(testing::textOf(correction, "title"), say("Koreksi absensi", "Attendance correction"));
        auto *punches = correction->findChild<AppSegmented *>(QStringLiteral("punch"));
        EXPECT_EQ(punches->segments(), (QStringList{say("Masuk", "Clock-in"), say("Pulang", "Clock-out")}));
        EXPECT_EQ(punches->selected(), 0);
        EXPECT_EQ(testing::textOf(correction, "chosen"), when(momentFromMs(fifthOfMarchAtTen)));
        EXPECT_EQ(correction->findChild<AppField *>(QStringLiteral("reason"))->label(), say("Alasan", "Reason"));
        EXPECT_EQ(correction->findChild<AppButton *>(QStringLiteral("change"))->label(), say("Ubah", "Change"));
        EXPECT_EQ(correction->findChild<AppButton *>(QStringLiteral("send"))->label(), say("Kirim", "Send"));
        press(correction, "cancel");
        ASSERT_TRUE(closed<CorrectionForm>("correctionForm"));

        auto *overtime = openForm<OvertimeForm>("overtime", "overtimeForm");
        EXPECT_EQ(testing::textOf(overtime, "title"), say("Lembur", "Overtime"));
        EXPECT_EQ(testing::textOf(overtime, "chosen"), say("5 Mar 2026", "Mar 5, 2026"));
        EXPECT_EQ(overtime->findChild<AppField *>(QStringLiteral("duration"))->label(), say("Lama", "Duration"));
        EXPECT_EQ(testing::textOf(overtime, "unit"), say("menit", "min"));
        EXPECT_EQ(overtime->findChild<AppButton *>(QStringLiteral("cancel"))->label(), say("Batal", "Cancel"));
    });
}

// The clock stands at 10:00:07.123 in Jakarta. Picking 08:15 must drop the 7.123 seconds and shift
// by seven hours, giving 01:15:00.000Z on the same day.
TEST_F(MyRequestsTest, APickedMomentGoesInUtcWithZeroSecondsAndTheReasonAsTyped)
{
    clock->set(fifthOfMarchAtTen + 7'123);
    showPage();
    auto *form = openForm<CorrectionForm>("correction", "correctionForm");

    // A blank reason keeps Send off.
    EXPECT_FALSE(enabled(form, "send"));
    // Spaces alone count as blank here, yet the spaces around a real reason are sent as typed
    // below.
    type(form, "reason", QStringLiteral("   "));
    EXPECT_FALSE(enabled(form, "send"));

    picker->days.push_back(QDate(2026, 3, 5));
    picker->times.push_back(QTime(8, 15));
    press(form, "change");
    // The pick completes in the event loop, so the test spins until the moment leaves its starting
    // value before it reads what was asked.
    ASSERT_TRUE(spinUntil([&] { return form->moment() != momentFromMs(fifthOfMarchAtTen + 7'123); }));
    ASSERT_EQ(picker->asked.size(), 1u);
    EXPECT_EQ(picker->asked[0].initial, QDate(2026, 3, 5));
    // The earliest day offered is 31 days before the clock's day, 5 March back to 2 February, and
    // the latest is that day itself.
    EXPECT_EQ(picker->asked[0].first, QDate(2026, 2, 2));
    EXPECT_EQ(picker->asked[0].last, QDate(2026, 3, 5));

    form->findChild<AppSegmented *>(QStringLiteral("punch"))->segment(1)->click();
    type(form, "reason", QStringLiteral("  late bus  "));
    EXPECT_EQ(sendAndRead(form), (Json{{"kind", "correction"}, {"punch", "out"}, {"at", "2026-03-05T01:15:00.000Z"},
                                      {"reason", "  late bus  "}}));
    EXPECT_TRUE(closed<CorrectionForm>("correctionForm"));
}

// Seconds are dropped only by a completed pick: after two cancelled ones, 10:00:07.123 in Jakarta
// goes out as 03:00:07.123Z.
TEST_F(MyRequestsTest, AnUntouchedMomentKeepsItsFractionAndACancelledPickChangesNothing)
{
    clock->set(fifthOfMarchAtTen + 7'123);
    showPage();
    auto *form = openForm<CorrectionForm>("correction", "correctionForm");

    // A day, then a cancelled time.
    picker->days.push_back(QDate(2026, 3, 1));
    picker->times.push_back(std::nullopt);
    press(form, "change");
    // The queue runs empty only when the time has been asked for, which shows that the picker got
    // past the day.
    ASSERT_TRUE(spinUntil([&] { return picker->times.empty(); }));
    // A cancelled day asks for no time.
    picker->days.push_back(std::nullopt);
    picker->times.push_back(QTime(9, 0));
    press(form, "change");
    ASSERT_TRUE(spinUntil([&] { return picker->asked.size() == 2; }));
    // Runs the event loop for 50 ms with a condition that stays false, to give a wrongly asked
    // time the chance to use up the queued 09:00. It must still be there afterwards.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(picker->times.size(), 1u);

    type(form, "reason", QStringLiteral("x"));
    EXPECT_EQ(sendAndRead(form),
              (Json{{"kind", "correction"}, {"punch", "in"}, {"at", "2026-03-05T03:00:07.123Z"}, {"reason", "x"}}));
}

TEST_F(MyRequestsTest, ARefusalShowsTheHeadsMessageAndKeepsTheForm)
{
    far.refuse(request, "invalid", "That day is closed");
    showPage();
    auto *form = openForm<CorrectionForm>("correction", "correctionForm");
    type(form, "reason", QStringLiteral("forgot"));
    // Returns when the Head has received the call, before the refusal need have reached the form,
    // so the snack bar and the Send button are waited for.
    sendAndRead(form);

    EXPECT_EQ(awaitSnackBar(form), QStringLiteral("That day is closed"));
    EXPECT_TRUE(visible<CorrectionForm>(page, "correctionForm"));
    EXPECT_TRUE(spinUntil([&] { return enabled(form, "send"); }));
    EXPECT_EQ(form->findChild<AppField *>(QStringLiteral("reason"))->text(), QStringLiteral("forgot"));
}

// The clock is set nine and a half hours before 10:00, so a date taken from UTC would be
// 2026-03-04 in place of the expected 2026-03-05.
TEST_F(MyRequestsTest, OvertimeSendsTheLocalDayWhateverTheHourAndTheMinutesAsTyped)
{
    // 00:30 on 5 March in Jakarta is still 4 March in UTC.
    clock->set(fifthOfMarchAtTen - 9 * 3'600'000 - 1'800'000);
    showPage();

    struct Case {
        const char *typed;
        std::optional<std::int64_t> sent;
    };
    // An empty optional marks text that must keep Send off. Zero, a negative number, a plus sign
    // and outer spaces are accepted: " -30 " goes out as -30. Fractions, words, a lone minus and a
    // number of twenty digits, which does not fit 64 bits, are not.
    for (const Case &one : {Case{"90", 90}, Case{"0", 0}, Case{" -30 ", -30}, Case{"+15", 15}, Case{"", {}},
                            Case{"1.5", {}}, Case{"abc", {}}, Case{"-", {}}, Case{"99999999999999999999", {}}}) {
        SCOPED_TRACE(one.typed);
        auto *form = openForm<OvertimeForm>("overtime", "overtimeForm");
        // Each opening starts at 60 again, so nothing typed in the pass before carries over.
        EXPECT_EQ(form->findChild<AppField *>(QStringLiteral("duration"))->text(), QStringLiteral("60"));
        // With the reason filled first, the duration alone decides whether Send is on.
        type(form, "reason", QStringLiteral("stock"));
        type(form, "duration", QString::fromLatin1(one.typed));
        ASSERT_EQ(enabled(form, "send"), one.sent.has_value());
        if (one.sent)
            EXPECT_EQ(sendAndRead(form), (Json{{"kind", "overtime"}, {"date", "2026-03-05"}, {"minutes", *one.sent},
                                              {"reason", "stock"}}));
        else
            press(form, "cancel");
        // The form must be gone before the next pass, or openForm could find the old one by its
        // name.
        ASSERT_TRUE(closed<OvertimeForm>("overtimeForm"));
    }

    auto *form = openForm<OvertimeForm>("overtime", "overtimeForm");
    picker->days.push_back(QDate(2026, 3, 3));
    press(form, "change");
    ASSERT_TRUE(spinUntil([&] { return form->day() == QDate(2026, 3, 3); }));
    EXPECT_EQ(picker->asked.back().first, QDate(2026, 2, 2));
    EXPECT_EQ(picker->asked.back().last, QDate(2026, 3, 5));
    type(form, "reason", QStringLiteral("audit"));
    EXPECT_EQ(sendAndRead(form)["date"], "2026-03-03");
}

// One entry that does not read fails the whole load: the last two answers are lists, and no row
// comes from them.
TEST_F(MyRequestsTest, AnAnswerOfTheWrongShapeShowsOnlyThePanel)
{
    for (const Json &answer : {Json::object(), Json::array({"text"}),
                               Json::array({Json{{"kind", "correction"}, {"at", "yesterday"}}})}) {
        SCOPED_TRACE(answer.dump());
        far.answer(myRequests, answer);
        showPage();
        EXPECT_TRUE(failed(page));
        // findChild also sees hidden rows, so this asks that none was made at all.
        EXPECT_FALSE(page->findChild<ListRow *>(QStringLiteral("requestRow")));
    }
}

TEST_F(MyRequestsTest, EveryoneReachesTheirRequestsFromTheClockPageWithItsBackend)
{
    setAppLanguage(Language::english);
    // The clock page needs an answer of its own, which the fixture does not give; no punches and
    // not being in are enough for it to load.
    far.answer(QStringLiteral("attendance.me"), Json{{"punches", Json::array()}, {"in", false}, {"policy", Json::object()}});
    auto *clockPage = new ClockPage;
    open(clockPage, false);
    auto *button = visible<QAbstractButton>(clockPage, "requests");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Requests"));
    button->click();

    auto *opened = qobject_cast<MyRequestsPage *>(top());
    ASSERT_TRUE(opened);
    // The same backend object, so the requests go over the link the clock page was opened with.
    EXPECT_EQ(opened->backend(), backend);
}

} // namespace
} // namespace kuvra
