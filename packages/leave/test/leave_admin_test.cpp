/*
 * Drives the leave administration page through its three tabs (requests, types, holidays) against
 * a scripted Head, from the answers it is fed to the calls it sends back. Each test first puts
 * answers on far, then opens a page, then reads the rows by object name or clicks through a dialog
 * and compares the arguments that arrived. Answers must be in place before open(), because showing
 * the page starts its reads. Screens update asynchronously, so a result is polled with spinUntil
 * or far.waitFor before it is checked. A test that needs several pages calls TearDown() itself
 * between them.
 */
#include "leave_screens.h"

#include "leave/leave_admin_page.h"
#include "leave/leave_frame.h"
#include "leave/type_form.h"
#include "support/screen_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace kuvra::testing {
namespace {

using leave::LeaveAdminPage;
using kuvra::ListRow;
using leave::NameDialog;
using leave::TypeForm;

// Opens the page as a manager and finds rows in whichever tab is showing.
class LeaveAdmin : public LeaveScreens {
protected:
    // The wait ends on a list, an empty state or a failure alike, so a test has to check for
    // itself which of them it got.
    void open(int tab = 0)
    {
        page = new LeaveAdminPage;
        start(page, true);
        page->tabs()->setCurrentIndex(tab);
        EXPECT_TRUE(spinUntil([&] {
            QWidget *shown = page->tabs()->currentWidget();
            return shows(shown, "list") || shows(shown, "watchedFailure") || shows(shown, "noRequests");
        }));
    }
    // Searches the current tab only, so switch tabs before asking. An index past the last match
    // gives nullptr, which the tests below would dereference at once.
    ListRow *row(const char *name, int index = 0) const
    {
        const auto rows = page->tabs()->currentWidget()->findChildren<ListRow *>(name);
        return index < rows.size() ? rows[index] : nullptr;
    }

    // QPointer turns null when the page is deleted, so a page gone with its window leaves no
    // dangling pointer here.
    QPointer<LeaveAdminPage> page;
};

TEST_F(LeaveAdmin, RequestsShowThePersonTheTypesNameAndTheDaysInBothLanguages)
{
    // The second request takes every fallback: without a name the person's id is shown, an unknown
    // type shows its own id, and "Approved" with a capital does not match the status "approved".
    // The half days are halved for display, so 4 reads as 2 and 1 as ½.
    far.answer("leave.requests",
               Json::array({{{"name", "Ayu"}, {"person", "p1"}, {"type", "annual"}, {"start", "2026-03-05"},
                             {"end", "2026-03-06"}, {"half_days", 4}, {"status", "pending"}},
                            {{"name", nullptr}, {"person", "p2"}, {"type", "gone"}, {"start", "2026-04-01"},
                             {"end", "2026-04-01"}, {"half_days", 1}, {"status", "Approved"}}}));
    // Two types share the id "annual"; the rows below expect "Tahunan", so the later entry wins.
    far.answer("leave.types", Json::array({{{"id", "annual"}, {"name", "Old name"}}, {{"id", "annual"}, {"name", "Tahunan"}}}));
    inBothLanguages([&](Language language) {
        const bool english = language == Language::english;
        open();
        EXPECT_EQ(page->tabs()->tabText(0), english ? "Requests" : "Pengajuan");
        EXPECT_EQ(shownTexts(page, "rowTitle"),
                  (QStringList{QStringLiteral("Ayu \u00b7 Tahunan"), QStringLiteral("p2 \u00b7 gone")}));
        EXPECT_EQ(shownTexts(page, "rowSubtitle"),
                  english ? QStringList({QStringLiteral("2026-03-05 \u2013 2026-03-06 \u00b7 Days: 2 \u00b7 Waiting for approval"),
                                         QStringLiteral("2026-04-01 \u2013 2026-04-01 \u00b7 Days: \u00bd \u00b7 Couldn't be submitted")})
                          : QStringList({QStringLiteral("2026-03-05 \u2013 2026-03-06 \u00b7 2 hari \u00b7 Menunggu persetujuan"),
                                         QStringLiteral("2026-04-01 \u2013 2026-04-01 \u00b7 \u00bd hari \u00b7 Tidak bisa diajukan")}));
        // Ends this window so that the next language starts with a new page. GoogleTest runs
        // TearDown once more after the body, so it has to stand being called twice.
        TearDown();
    });
    // Each load asks for the requests first, then for the types.
    const auto calls = far.received();
    // ASSERT rather than EXPECT, since calls[0] and back() need entries to read.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "leave.requests");
    EXPECT_EQ(calls.back().name, "leave.types");
}

TEST_F(LeaveAdmin, ATabFailsOnAnAnswerThatIsNoListOrARequestWithoutHalfDays)
{
    // Every tab is given something it can't read: a request without "half_days", a type without
    // "id", and an object where the holidays should be a list. All three must end in the same
    // failure text.
    far.answer("leave.requests", Json::array({{{"name", "Ayu"}, {"type", "annual"}, {"status", "pending"}}}));
    far.answer("leave.types", Json::array({{{"name", "No id"}}}));
    far.answer("leave.holidays", Json::object());
    // The answers on far outlive TearDown, so one set serves all three rounds.
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        open(tab);
        EXPECT_EQ(shownTexts(page->tabs()->currentWidget(), "watchedFailureText"), QStringList{"Kepala toko tidak terjangkau."});
        TearDown();
    }
}

TEST_F(LeaveAdmin, TypesReadTheirLimitPayAndUseAndANewOneIsSentWithoutId)
{
    // Limits of 0 and -2 both read as "No limit". "paid" and "active" count as true when left out,
    // and the subtitle mentions them only when they are false.
    far.answer("leave.types", Json::array({{{"id", "annual"}, {"name", "Tahunan"}, {"days_per_year", 12}},
                                          {{"id", "sick"}, {"name", "Sakit"}, {"days_per_year", 0}, {"paid", false}},
                                          {{"id", "old"}, {"name", "Lama"}, {"days_per_year", -2}, {"active", false}}}));
    inBothLanguages([&](Language language) {
        const bool english = language == Language::english;
        open(1);
        EXPECT_EQ(shownTexts(page, "rowSubtitle"),
                  english ? QStringList({"Days a year: 12", QStringLiteral("No limit \u00b7 Unpaid"),
                                         QStringLiteral("No limit \u00b7 Not in use")})
                          : QStringList({"12 hari setahun", QStringLiteral("Tanpa batas \u00b7 Tidak dibayar"),
                                         QStringLiteral("Tanpa batas \u00b7 Tidak dipakai")}));
        TearDown();
    });

    open(1);
    row("addLeaveType")->click();
    ASSERT_TRUE(spinUntil([&] { return dialog<TypeForm>() != nullptr; }));
    TypeForm *form = dialog<TypeForm>();
    EXPECT_EQ(form->windowTitle(), "Tambah jenis cuti");
    // A new type has no such box at all, rather than a hidden one, yet it is sent as active below.
    EXPECT_EQ(form->findChild<QCheckBox *>("inUse"), nullptr);
    auto *save = form->findChild<QPushButton *>("save");
    // Blanks alone are no name, so saving stays off. The next keys are added after them, giving "
    // Menikah ", and the type form sends that untrimmed.
    QTest::keyClicks(form->findChild<QLineEdit *>("name"), "   ");
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(form->findChild<QLineEdit *>("name"), "Menikah ");
    auto *days = form->findChild<QLineEdit *>("daysAYear");
    days->setText(" 3 ");
    form->findChild<QCheckBox *>("paid")->setChecked(false);
    save->click();
    ASSERT_TRUE(far.waitFor("leave.saveType", 1));
    // The comparison covers the whole object, so an "id" sent along, even a null one, would fail
    // it.
    EXPECT_EQ(far.received("leave.saveType")[0].arguments,
              (Json{{"type", {{"name", "   Menikah "}, {"days_per_year", 3}, {"paid", false}, {"active", true}}}}));
    // The first form must be gone before the next is opened, or dialog<TypeForm>() could find the
    // old one.
    ASSERT_TRUE(spinUntil([&] { return dialog<TypeForm>() == nullptr; }));

    // Editing sends the id, reads the days as typed and offers "In use".
    row("typeRow", 2)->click();
    ASSERT_TRUE(spinUntil([&] { return dialog<TypeForm>() != nullptr; }));
    form = dialog<TypeForm>();
    EXPECT_EQ(form->windowTitle(), "Ubah jenis cuti");
    EXPECT_EQ(form->findChild<QLineEdit *>("daysAYear")->text(), "-2");
    auto *inUse = form->findChild<QCheckBox *>("inUse");
    ASSERT_TRUE(inUse->isVisible());
    inUse->setChecked(true);
    // Text that is no number doesn't block saving; it is sent as 0.
    form->findChild<QLineEdit *>("daysAYear")->setText("abc");
    // Set before the click, so that this save is the one refused.
    far.refuse("leave.saveType", "forbidden", "Only the owner");
    form->findChild<QPushButton *>("save")->click();
    // A refusal shows the Head's own message on the form and leaves the form open, with the input
    // still there to be corrected.
    ASSERT_TRUE(spinUntil([&] { return snackBar(form) == "Only the owner"; }));
    EXPECT_EQ(dialog<TypeForm>(), form);
    // The refused call is recorded too, hence index 1. "paid" is true because the listed type left
    // it out, and "active" went from false to true through the box.
    EXPECT_EQ(far.received("leave.saveType")[1].arguments,
              (Json{{"type", {{"id", "old"}, {"name", "Lama"}, {"days_per_year", 0}, {"paid", true}, {"active", true}}}}));
}

TEST_F(LeaveAdmin, AHolidayIsPickedNamedAndSavedAndDeletedByItsRawDay)
{
    // The month has no leading zero. Deleting must send the day back exactly as it was read;
    // rewriting it as "2026-03-19" would fail the comparison below.
    far.answer("leave.holidays", Json::array({{{"name", "Nyepi"}, {"day", "2026-3-19"}}}));
    open(2);
    EXPECT_EQ(shownTexts(page, "holidaysNote"), QStringList{"Hari libur tidak dihitung sebagai hari cuti."});
    // The row that adds a holiday is a list row as well, so its title comes after the holidays.
    EXPECT_EQ(shownTexts(page, "rowTitle"), (QStringList{"Nyepi", "Tambah hari libur"}));

    row("holidayRow")->findChild<QToolButton *>("deleteHoliday")->click();
    ASSERT_TRUE(far.waitFor("leave.removeHoliday", 1));
    EXPECT_EQ(far.received("leave.removeHoliday")[0].arguments, (Json{{"day", "2026-3-19"}}));

    // Dismissing the picker, then cancelling the name, sends nothing.
    picker->days = {std::nullopt, QDate(2026, 3, 5), QDate(2026, 3, 5)};
    // One queued answer is used for each click: the dismissed picker first, then a day whose name
    // is cancelled, then a day that is saved.
    row("addHoliday")->click();
    ASSERT_TRUE(spinUntil([&] { return picker->asked.size() == 1; }));
    EXPECT_EQ(picker->asked[0].first, QDate(2025, 1, 1));
    EXPECT_EQ(picker->asked[0].last, QDate(2028, 1, 1));
    // That nothing opens can't be polled for, so the test gives a wrong dialog a short time to
    // appear.
    QTest::qWait(20);
    EXPECT_EQ(dialog<NameDialog>(), nullptr);

    row("addHoliday")->click();
    ASSERT_TRUE(spinUntil([&] { return dialog<NameDialog>() != nullptr; }));
    dialog<NameDialog>()->findChild<QPushButton *>("cancel")->click();
    // Waiting for the close keeps the next lookup from finding the cancelled dialog.
    ASSERT_TRUE(spinUntil([&] { return dialog<NameDialog>() == nullptr; }));

    row("addHoliday")->click();
    ASSERT_TRUE(spinUntil([&] { return dialog<NameDialog>() != nullptr; }));
    NameDialog *name = dialog<NameDialog>();
    EXPECT_EQ(windowFaults(name, QStringLiteral("holiday name")), QStringList());
    auto *save = name->findChild<QPushButton *>("save");
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(name->findChild<QLineEdit *>("holidayName"), "  ");
    EXPECT_FALSE(save->isEnabled());
    // The field now holds "  Nyepi  ". Unlike the type form, this dialog trims, so "Nyepi" is
    // sent.
    QTest::keyClicks(name->findChild<QLineEdit *>("holidayName"), "Nyepi  ");
    save->click();
    ASSERT_TRUE(far.waitFor("leave.saveHoliday", 1));
    // Exactly one call in total also proves that the dismissed and the cancelled rounds sent
    // nothing.
    EXPECT_EQ(far.received("leave.saveHoliday").size(), 1u);
    EXPECT_EQ(far.received("leave.saveHoliday")[0].arguments, (Json{{"day", "2026-03-05"}, {"name", "Nyepi"}}));
}

} // namespace
} // namespace kuvra::testing
