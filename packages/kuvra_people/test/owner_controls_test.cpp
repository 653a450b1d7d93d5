/*
 * Shows the owner's panels and pages in a test window against a scripted Head and compares their
 * visible texts and the calls they send. Answers are scripted before the rig starts, so a panel's
 * first read finds them; replacing an answer and then sending a change or pressing a control shows
 * how the panel follows. Delayed answers wait on the Head's clock, which the tests advance by hand
 * to look at the state in between. Tests that switch the app language set it back at the end,
 * because it is shared by the whole process.
 */
#include "kuvra_people/ui/access_log_page.h"
#include "kuvra_people/ui/retention_panel.h"
#include "kuvra_people/ui/wake_ups_panel.h"

#include "phone_rig.h"

#include "ui/molecules/app_select.h"
#include "ui/molecules/app_snack_bar.h"

#include <gtest/gtest.h>

#include <QCheckBox>

namespace kuvra {
namespace {

using phone::Period;
using phone::RetentionDialog;
using phone_test::Json;
using phone_test::PhoneRig;
using phone_test::rowText;
using testing::spinUntil;
using testing::textOf;

// Every visible row's texts under root, named name.
QStringList rowsOf(const QWidget *root, const QString &name)
{
    // findChildren searches all levels and also returns hidden widgets, so rows that are not
    // visible are left out. Title and subtitle are joined with " | ", which lets one string
    // comparison cover both.
    QStringList rows;
    for (const ListRow *row : root->findChildren<ListRow *>(name))
        if (row->isVisible())
            rows.append(row->titleLabel()->text() + " | " + row->subtitleLabel()->text());
    return rows;
}

// Gives an empty string while no snack bar is up, so it can be polled inside spinUntil without a
// null check.
QString snackBarOf(const QWidget *window)
{
    const AppSnackBar *bar = currentAppSnackBar(window);
    return bar ? bar->message() : QString();
}

// Runs its tests once per language; say picks the Indonesian or the English text to match.
class OwnerControls : public testing::InBothLanguages {};

TEST_P(OwnerControls, ShowWhatTheHeadHolds)
{
    PhoneRig rig;
    // A null period means keep all, and pending adds the line about waiting for the next backup.
    rig.book.answer("retention.status", {{"attendanceMonths", 24}, {"leaversYears", nullptr}, {"pending", true}});
    // Push is enabled but the relay is off: the switch still shows as checked, and the text below
    // it explains that no notifications are sent.
    rig.book.answer("push.status", {{"enabled", true}, {"relay", false}});
    const Enrolled now = rig.start();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    // Adding a panel to the layout makes it a child of column, so both are destroyed together with
    // it.
    layout->addWidget(new phone::Retention(now.link));
    layout->addWidget(new phone::WakeUps(now.link));
    rig.show(column);

    // The panels read through separate calls that may finish in either order, so the wait covers
    // both before any text is compared.
    ASSERT_TRUE(spinUntil([&] { return testing::shows(column, "retentionTile") && testing::shows(column, "wakeUpsSwitch"); }));
    EXPECT_EQ(rowText(column, "retentionTile"),
              say("Masa simpan data | Absensi: 24 bulan. Karyawan yang keluar: simpan semua.",
                  "Data retention | Attendance: 24 months. Staff who left: keep all."));
    EXPECT_TRUE(testing::shows(column, "retentionPending"));
    EXPECT_EQ(textOf(column, "retentionPending"),
              say("Penghapusan menunggu cadangan berikutnya untuk selesai.", "Deletion waits for the next backup to finish."));
    EXPECT_EQ(textOf(column, "wakeUpsTitle"), say("Notifikasi di luar toko", "Notifications away from the shop"));
    EXPECT_EQ(textOf(column, "wakeUpsText"),
              say("Relay kepala toko tidak mengirim notifikasi; orang melihat yang baru saat membuka Kuvra Work.",
                  "The head's relay doesn't send notifications; people see what's new when they open Kuvra Work."));
    EXPECT_TRUE(column->findChild<QCheckBox *>("wakeUpsSwitch")->isChecked());

    // A notice of the topic reads again; a failed read keeps what is shown.
    rig.book.answer("retention.status", {{"attendanceMonths", nullptr}, {"leaversYears", 5}, {"pending", false}});
    rig.book.fail("push.status", "unavailable", "Busy");
    // Indexes count from 0, so this is the newest connection, the one the panels' link is using.
    testing::HeadConnection &connection = rig.head.connectionAt(rig.head.connectionCount() - 1);
    connection.sendChanged({"retention", "push"});
    EXPECT_TRUE(spinUntil([&] {
        return rowText(column, "retentionTile")
               == say("Masa simpan data | Absensi: simpan semua. Karyawan yang keluar: 5 tahun setelah keluar.",
                      "Data retention | Attendance: keep all. Staff who left: 5 yr after leaving.");
    }));
    EXPECT_FALSE(testing::shows(column, "retentionPending"));
    EXPECT_TRUE(testing::shows(column, "wakeUpsSwitch"));
    EXPECT_TRUE(column->findChild<QCheckBox *>("wakeUpsSwitch")->isChecked());
}

TEST_P(OwnerControls, TheAccessLogNamesWhoAndWhen)
{
    struct Case {
        const char *name;
        std::function<void(testing::CallBook &)> script;
        QStringList rows;
        QString text; // of the named text when there are no rows
        const char *textName;
    };
    // The four entries cover the ways of naming who looked. A name is shown as it is, and without
    // one the person's id stands in, as with p2. An entry whose person and device are "head-hq",
    // and one that has neither, both read as the head's screen. An entry without a label keeps an
    // empty title, which is why one expected row starts with " | ".
    const Json entries = Json::array({
        {{"label", "Sales report"}, {"name", "Ana"}, {"person", "p1"}, {"device", "phone-1"}, {"at", "2025-03-05T10:00:00Z"}},
        {{"label", "Export"}, {"person", "head-hq"}, {"device", "head-hq"}, {"at", "2025-03-06T10:00:00Z"}},
        {{"at", "2025-03-07T10:00:00Z"}},
        {{"label", "Stock"}, {"person", "p2"}, {"device", "phone-2"}, {"at", "2025-03-08T10:00:00Z"}},
    });
    // Built inside the test body because say depends on the language of the current run. The first
    // script refers to entries by reference, which holds because the cases are used up before
    // entries goes out of scope.
    const Case cases[] = {
        {"entries", [&](testing::CallBook &book) { book.answer("audit.access", entries); },
         {say("Sales report | Ana · 5 Mar 2025", "Sales report | Ana · Mar 5, 2025"),
          say("Export | Layar kepala toko · 6 Mar 2025", "Export | The head's screen · Mar 6, 2025"),
          say(" | Layar kepala toko · 7 Mar 2025", " | The head's screen · Mar 7, 2025"),
          say("Stock | p2 · 8 Mar 2025", "Stock | p2 · Mar 8, 2025")},
         {}, ""},
        {"none", [](testing::CallBook &book) { book.answer("audit.access", Json::array()); }, {},
         say("Belum ada yang melihat laporan.", "No one has viewed a report yet."), "accessNone"},
        {"refused", [](testing::CallBook &book) { book.fail("audit.access", "forbidden", "Owner only"); }, {},
         "CallFailed(forbidden): Owner only", "accessError"},
    };
    for (const Case &k : cases) {
        PhoneRig rig;
        // The script runs before the rig starts, so the page's first read already meets the answer
        // or the refusal.
        k.script(rig.book);
        const Enrolled now = rig.start();
        auto &page = rig.show(new phone::AccessLog(now.link));
        EXPECT_EQ(page.windowTitle(), say("Akses laporan", "Report access")) << k.name;
        // A case expects either rows or one named text; for "none" and "refused" the list of rows
        // is empty and the text is compared instead.
        if (!k.rows.isEmpty()) {
            EXPECT_TRUE(spinUntil([&] { return rowsOf(&page, "accessEntry") == k.rows; }))
                << k.name << ": " << rowsOf(&page, "accessEntry").join("; ").toStdString();
        } else {
            EXPECT_TRUE(spinUntil([&] { return textOf(&page, k.textName) == k.text; })) << k.name;
        }
    }
}

KUVRA_BOTH_LANGUAGES(OwnerControls);

// The retention panel of an owner's computer, with its dialog opened from the tile.
struct RetentionRig : PhoneRig {
    // Null until openDialog has found the dialog. It is a plain pointer and is not cleared when a
    // save closes and destroys the dialog, so tests that go that far watch a QPointer and stop
    // using this one, and the accessors below, afterwards.
    RetentionDialog *dialog = nullptr;

    // Scripts the status, shows the panel, waits for the tile that appears after the first read
    // and clicks it. Failures throw, because an ASSERT in a helper would only return from the
    // helper and let the test run on with a null dialog.
    void openDialog(const Json &status)
    {
        book.answer("retention.status", status);
        const Enrolled now = start();
        auto &panel = show(new phone::Retention(now.link));
        if (!spinUntil([&] { return testing::shows(&panel, "retentionTile"); }))
            throw std::runtime_error("The retention tile did not show");
        testing::clickOn(&panel, "retentionTile");
        spinUntil([&] {
            dialog = window->findChild<RetentionDialog *>("retentionDialog");
            return dialog && dialog->isVisible();
        });
        if (!dialog)
            throw std::runtime_error("The retention dialog did not open");
    }

    AppSelect<Period> *attendance() const { return dialog->findChild<AppSelect<Period> *>("keepAttendance"); }
    AppSelect<Period> *leavers() const { return dialog->findChild<AppSelect<Period> *>("keepLeavers"); }
    void choose(AppSelect<Period> *select, const Period &period) const
    {
        // The last choice's sheet goes on the event loop; another opens only after it.
        spinUntil([&] { return select->sheet() == nullptr; });
        // Options are named by their position in the select's list. With 24 months stored, the
        // list starts with keep all, 6 and 12, so Period{12} is "option-2" and Period{} is
        // "option-0". The period must be one that is offered: indexOf gives -1 for others.
        select->open();
        testing::clickOn(select->sheet(), QStringLiteral("option-%1").arg(select->options().indexOf(period)));
    }
    QStringList preview() const
    {
        // The deletion line comes first and the line about open requests second. The list is empty
        // while no preview is shown.
        return testing::shownTexts(dialog, "previewDeleted") + testing::shownTexts(dialog, "previewOpen");
    }
};

// Without open the key is left out altogether, which differs from 0: the first makes an answer the
// dialog does not accept, the second a valid preview without a line about open requests.
Json counts(int people, int rows, int requests, std::optional<int> open)
{
    Json answer{{"people", people}, {"rows", rows}, {"requests", requests}};
    if (open)
        answer["open"] = *open;
    return answer;
}

TEST(RetentionDialog, PreviewsEveryChoiceAndShowsOnlyTheNewest)
{
    setAppLanguage(Language::english);
    RetentionRig rig;
    // The reply depends on the months alone, so the numbers on screen tell which choice was
    // answered. Null months equal none of the three values and fall through to the last reply, 5
    // records.
    rig.book.answerWith("retention.preview", [](const testing::ReceivedCall &call) {
        const Json months = call.arguments.at("attendanceMonths");
        if (months == 24)
            return testing::CallAnswer::withResult(counts(1, 20, 2, 3));
        if (months == 6) {
            testing::CallAnswer late = testing::CallAnswer::withResult(counts(9, 900, 9, 9));
            // Held back on the Head's clock, so this preview stays on its way until the test
            // advances that clock by ten seconds.
            late.delay = std::chrono::seconds(10);
            return late;
        }
        if (months == 12)
            return testing::CallAnswer::withResult(counts(1, 2, 3, std::nullopt));
        return testing::CallAnswer::withResult(counts(0, 5, 0, 0));
    });
    rig.openDialog({{"attendanceMonths", 24}, {"leaversYears", nullptr}, {"pending", false}});
    EXPECT_EQ(rig.attendance()->label(), "Keep attendance");
    EXPECT_EQ(rig.leavers()->label(), "Keep data of staff who left");
    EXPECT_EQ(rig.attendance()->shownText(), "24 months");
    EXPECT_EQ(rig.leavers()->shownText(), "keep all");
    // The first preview is asked for on opening, with the stored periods and before any choice is
    // made. An open count of 3 adds the second line.
    ASSERT_TRUE(spinUntil([&] {
        return rig.preview() == QStringList{"Deleted now: 1 people, 20 records, 2 approval requests.",
                                            "Others' open requests are kept until they're done: 3."};
    }));
    EXPECT_EQ(rig.book.callsOf("retention.preview").front().arguments,
              (Json{{"attendanceMonths", 24}, {"leaversYears", nullptr}}));

    // An answer without "open" is no preview: the bar stays.
    rig.choose(rig.attendance(), Period{12});
    ASSERT_TRUE(spinUntil([&] { return rig.book.count("retention.preview") == 2; }));
    // Absence can't be waited for, so the loop is given time for the answer to arrive before the
    // test checks that nothing was shown.
    phone_test::idle();
    EXPECT_TRUE(rig.preview().isEmpty());
    EXPECT_TRUE(testing::shows(rig.dialog, "previewProgress"));
    EXPECT_EQ(rig.dialog->findChildren<QWidget *>("previewProgress").size(), 1);

    // A slow preview replaced by a later choice is not shown when it comes.
    rig.choose(rig.attendance(), Period{6});
    // The six-month call has to have reached the Head before the next choice; otherwise there
    // would be no late answer to ignore.
    ASSERT_TRUE(spinUntil([&] { return rig.book.count("retention.preview") == 3; }));
    rig.choose(rig.attendance(), Period{});
    ASSERT_TRUE(spinUntil([&] { return rig.preview() == QStringList{"Deleted now: 0 people, 5 records, 0 approval requests."}; }));
    // Releases the held answer. If it were taken, the text would change to 9 people and 900
    // records; the pause after it gives that change time to show.
    rig.headClock.advance(std::chrono::seconds(10));
    phone_test::idle(std::chrono::milliseconds(300));
    EXPECT_EQ(rig.preview(), QStringList{"Deleted now: 0 people, 5 records, 0 approval requests."});
    // Keep all is sent as an explicit null for both periods, not by leaving the fields out.
    EXPECT_EQ(rig.book.callsOf("retention.preview").back().arguments,
              (Json{{"attendanceMonths", nullptr}, {"leaversYears", nullptr}}));

    // A refused save says why and leaves every control usable; a save that goes through closes
    // the dialog and reads the setting again.
    rig.book.fail("retention.set", "forbidden", "Only the owner's phone");
    auto *save = rig.dialog->findChild<AppButton *>("retentionSave");
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return snackBarOf(rig.window.get()) == "Only the owner's phone"; }));
    EXPECT_TRUE(phone_test::pressable(save));
    EXPECT_TRUE(phone_test::pressable(rig.dialog->findChild<AppButton *>("retentionCancel")));
    EXPECT_TRUE(rig.attendance()->isEnabled());
    EXPECT_TRUE(rig.leavers()->isEnabled());
    EXPECT_EQ(rig.book.callsOf("retention.set").front().arguments,
              (Json{{"attendanceMonths", nullptr}, {"leaversYears", nullptr}}));

    rig.book.answer("retention.set", Json::object());
    // The panel has already read the status when it was shown, so the test notes the count now and
    // waits for it to grow.
    const std::size_t reads = rig.book.count("retention.status");
    // A QPointer turns null when its object is destroyed, which makes the closing observable
    // without touching a deleted dialog.
    QPointer<RetentionDialog> dialog = rig.dialog;
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return !dialog; }));
    EXPECT_TRUE(spinUntil([&] { return rig.book.count("retention.status") > reads; }));
    EXPECT_TRUE(rig.book.callsOf("retention.set").back().signatureValid);
    setAppLanguage(Language::indonesian);
}

TEST(RetentionDialog, APeriodOutsideTheChoicesStaysChosenAndIsSavedUnchanged)
{
    // Keep all comes first, and a stored period that is not on offer is put in its numeric place:
    // 18 goes between 12 and 24, and 15 after 10. No stored period adds nothing, since keep all is
    // already in the list.
    EXPECT_EQ(RetentionDialog::attendanceChoices(18),
              (QList<Period>{{}, {6}, {12}, {18}, {24}, {36}, {60}, {120}}));
    EXPECT_EQ(RetentionDialog::leaverChoices(15), (QList<Period>{{}, {1}, {2}, {3}, {5}, {10}, {15}}));
    EXPECT_EQ(RetentionDialog::leaverChoices(std::nullopt), (QList<Period>{{}, {1}, {2}, {3}, {5}, {10}}));

    RetentionRig rig;
    // Opening the dialog asks for a preview, so one is scripted although this test does not look
    // at it.
    rig.book.answer("retention.preview", counts(0, 0, 0, 0));
    rig.book.answer("retention.set", Json::object());
    rig.openDialog({{"attendanceMonths", 18}, {"leaversYears", 4}, {"pending", false}});
    // Neither 18 months nor 4 years is a standard choice. Saving without touching the selects must
    // send both back as they were, not rounded to a neighbour such as 24 or 5.
    EXPECT_EQ(rig.attendance()->value(), Period{18});
    EXPECT_EQ(rig.leavers()->value(), Period{4});
    QPointer<RetentionDialog> dialog = rig.dialog;
    QTest::mouseClick(rig.dialog->findChild<AppButton *>("retentionSave"), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return !dialog; }));
    ASSERT_EQ(rig.book.callsOf("retention.set").size(), 1u);
    EXPECT_EQ(rig.book.callsOf("retention.set").front().arguments, (Json{{"attendanceMonths", 18}, {"leaversYears", 4}}));
}

TEST(WakeUps, TheSwitchWaitsForTheHeadAndShowsItsLastStatusAfterARefusal)
{
    setAppLanguage(Language::english);
    PhoneRig rig;
    rig.book.answer("push.status", {{"enabled", true}, {"relay", true}});
    const Enrolled now = rig.start();
    // Inside a column, as on the phone page: the panel keeps itself hidden until it has read.
    auto &panel = rig.show(new QWidget);
    (new QVBoxLayout(&panel))->addWidget(new phone::WakeUps(now.link));
    // findChild also returns hidden widgets, so the switch can be picked up before the first read
    // has made the panel visible.
    auto *toggle = panel.findChild<QCheckBox *>("wakeUpsSwitch");
    ASSERT_TRUE(spinUntil([&] { return toggle->isVisible(); }));
    EXPECT_EQ(textOf(&panel, "wakeUpsText"), "Phones are woken through Google or Apple. They and our relay only "
                                             "know when a phone is woken, not what it's about.");

    // The five-second delay keeps the call open, so the test can see the switch disabled while the
    // Head has not answered.
    rig.book.answer("push.setEnabled", Json::object(), std::chrono::seconds(5));
    toggle->click();
    ASSERT_TRUE(spinUntil([&] { return rig.book.count("push.setEnabled") == 1; }));
    EXPECT_EQ(rig.book.callsOf("push.setEnabled").front().arguments, (Json{{"enabled", false}}));
    EXPECT_FALSE(toggle->isEnabled());
    // The new status is in place before the delayed answer is released. A status read after that
    // answer then finds enabled false; with the old script it would still get true.
    rig.book.answer("push.status", {{"enabled", false}, {"relay", true}});
    rig.headClock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(spinUntil([&] { return toggle->isEnabled(); }));
    EXPECT_FALSE(toggle->isChecked());

    rig.book.fail("push.setEnabled", "forbidden", "The relay refused");
    toggle->click();
    ASSERT_TRUE(spinUntil([&] { return snackBarOf(rig.window.get()) == "The relay refused"; }));
    EXPECT_TRUE(spinUntil([&] { return toggle->isEnabled(); }));
    // The click asked for on, but the Head refused, so the switch goes back to the off state last
    // reported instead of keeping what was clicked.
    EXPECT_FALSE(toggle->isChecked());
    setAppLanguage(Language::indonesian);
}

} // namespace
} // namespace kuvra
