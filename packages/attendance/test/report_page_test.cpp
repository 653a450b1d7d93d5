// The attendance report and its CSV exports offscreen, against the test Head.
#include "attendance/records/moment.h"
#include "attendance/report/csv_dialog.h"
#include "attendance/report/report_page.h"

#include "request_screens.h"

#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/atoms/app_button.h"
#include "ui/section/section_list.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::spinUntil;
using testing::visible;

// The names the Head gets its calls under. The first three go out together on each load of the
// page; export and download follow a press.
const QString report = QStringLiteral("attendance.report");
const QString exports = QStringLiteral("attendance.exports");
const QString exportAsks = QStringLiteral("attendance.exportAsks");
const QString exportCommand = QStringLiteral("attendance.export");
const QString download = QStringLiteral("attendance.download");

// The period a fresh page starts with: from the first of the month up to the day the test clock
// shows.
const Json marchPeriod{{"from", "2026-03-01"}, {"to", "2026-03-05"}};

// The report page opened at 10:00 on 5 March 2026 in Jakarta, with nothing to report unless a
// test says otherwise.
class ReportPageTest : public testing::RequestScreens {
protected:
    // The page asks for its data as it opens, so the answers have to be in place before any test
    // calls showPage.
    ReportPageTest() { answerEmpty(); }

    // Also called in the middle of a test, to take back an answer that an earlier round had
    // changed.
    void answerEmpty()
    {
        far.answer(report, Json::array());
        far.answer(exports, Json::array());
        far.answer(exportAsks, Json::array());
    }

    // May be called repeatedly in one test. Each call makes a new page, and the helpers below then
    // look only at that one.
    ReportPage *showPage()
    {
        page = new ReportPage;
        open(page);
        return page;
    }

    // The titles, or the subtitles, of the shown rows named name, in order.
    QStringList rows(const char *name, bool subtitles = false) const
    {
        QStringList texts;
        for (ListRow *row : page->findChildren<ListRow *>(QString::fromLatin1(name)))
            if (row->isVisible())
                texts << (subtitles ? row->subtitleLabel() : row->titleLabel())->text();
        return texts;
    }
    bool shows(const char *name) const { return visible<QWidget>(page, name); }
    // Null while no dialog is shown, so tests can use it both to wait for the dialog and to check
    // that it is absent.
    CsvDialog *csvDialog() const { return visible<CsvDialog>(page, "csvDialog"); }

    // Presses the export button and waits until the Head has the command.
    void exportNow()
    {
        // Commands from earlier rounds stay in the count, so the wait is for one more than before
        // the press. Waiting for a fixed 1 would return at once in the second language.
        const std::size_t before = far.received(exportCommand).size();
        press(page, "export");
        ASSERT_TRUE(far.waitFor(exportCommand, before + 1));
    }

    // Set by showPage, which has to run before rows, shows, csvDialog or exportNow, as these use
    // it without checking for null.
    ReportPage *page = nullptr;
};

TEST_F(ReportPageTest, RowsShowTimeWorkedFlagsAskStatesAndWhoExported)
{
    // The minutes are split into hours and a rest: 485 is 8 × 60 + 5, shown as 8 h 5 min. A
    // flagged count of 0 adds nothing to the subtitle, while 2 adds the part after the dot.
    far.answer(report, Json::parse(R"([
        {"day": "2026-03-02", "name": "Sari", "minutes": 485, "flagged": 0},
        {"day": "2026-03-02", "name": "Budi", "minutes": 60, "flagged": 2},
        {"day": "2026-03-03", "name": "Sari", "minutes": 0, "flagged": 0}
    ])"));
    // One ask for each status text, plus on_hold, which has no text of its own and falls back to
    // waiting for the owner.
    far.answer(exportAsks, Json::parse(R"([
        {"id": "a1", "from": "2026-02-01", "to": "2026-02-28", "status": "approved", "until": "2026-03-06T03:00:00Z"},
        {"id": "a2", "from": "2026-01-01", "to": "2026-01-31", "status": "refused"},
        {"id": "a3", "from": "2025-12-01", "to": "2025-12-31", "status": "taken"},
        {"id": "a4", "from": "2025-11-01", "to": "2025-11-30", "status": "expired"},
        {"id": "a5", "from": "2025-10-01", "to": "2025-10-31", "status": "on_hold"}
    ])"));
    // The second export has no name, so its row is expected to show the person id p-9 in its
    // place.
    far.answer(exports, Json::parse(R"([
        {"name": "Wati", "person": "p-7", "from": "2026-02-01", "to": "2026-02-28", "at": "2026-03-04T02:00:00Z"},
        {"person": "p-9", "from": "2026-01-01", "to": "2026-01-31", "at": "2026-02-01T02:00:00Z"}
    ])"));
    // The body runs once per language on the same scripted answers, and say picks between the
    // Indonesian text, given first, and the English one.
    testing::inBothLanguages([&](Language) {
        showPage();
        EXPECT_EQ(page->windowTitle(), say("Laporan absensi", "Attendance report"));
        EXPECT_EQ(page->findChild<QAbstractButton *>(QStringLiteral("export"))->toolTip(), say("Ekspor CSV", "Export CSV"));
        // The chosen period is written in the language's own date form, whereas the rows below
        // keep the ISO dates as the Head sent them.
        EXPECT_EQ(rows("periodRow"), QStringList{say("1 Mar 2026 – 5 Mar 2026", "Mar 1, 2026 – Mar 5, 2026")});
        EXPECT_EQ(page->findChild<AppButton *>(QStringLiteral("period"))->label(), say("Periode", "Period"));
        EXPECT_EQ(rows("reportRow"), (QStringList{"2026-03-02 · Sari", "2026-03-02 · Budi", "2026-03-03 · Sari"}));
        EXPECT_EQ(rows("reportRow", true),
                  (QStringList{say("8 jam 5 menit", "8 h 5 min"),
                               say("1 jam 0 menit · 2 perlu dilihat", "1 h 0 min · To check: 2"),
                               say("0 jam 0 menit", "0 h 0 min")}));
        EXPECT_FALSE(shows("noAttendance"));

        EXPECT_EQ(testing::textOf(page, "exportRequests"), say("Permintaan ekspor", "Export requests"));
        EXPECT_EQ(rows("askRow"), (QStringList{"2026-02-01 – 2026-02-28", "2026-01-01 – 2026-01-31",
                                               "2025-12-01 – 2025-12-31", "2025-11-01 – 2025-11-30",
                                               "2025-10-01 – 2025-10-31"}));
        // Built with the same function that writes moments for people, so the expected text
        // follows the language and zone of the run.
        const QString until = when(parseMoment(QStringLiteral("2026-03-06T03:00:00Z")));
        EXPECT_EQ(rows("askRow", true),
                  (QStringList{say("Disetujui: unduh sebelum ", "Approved: download before ") + until,
                               say("Ditolak pemilik", "Rejected by the owner"), say("Sudah diunduh", "Downloaded"),
                               say("Kedaluwarsa", "Expired"), say("Menunggu pemilik", "Waiting for the owner")}));
        // Counting the buttons over all ask rows shows that the approved ask has one and that the
        // other four have none.
        int downloads = 0;
        for (ListRow *row : page->findChildren<ListRow *>(QStringLiteral("askRow")))
            if (auto *button = row->findChild<AppButton *>(QStringLiteral("download"))) {
                ++downloads;
                EXPECT_EQ(row->titleLabel()->text(), QStringLiteral("2026-02-01 – 2026-02-28"));
                EXPECT_EQ(button->label(), say("Unduh", "Download"));
            }
        EXPECT_EQ(downloads, 1);

        EXPECT_EQ(testing::textOf(page, "exportHistory"), say("Riwayat ekspor", "Export history"));
        EXPECT_EQ(rows("exportRow"), (QStringList{"Wati · 2026-02-01 – 2026-02-28", "p-9 · 2026-01-01 – 2026-01-31"}));
        EXPECT_EQ(rows("exportRow", true), (QStringList{when(parseMoment(QStringLiteral("2026-03-04T02:00:00Z"))),
                                                        when(parseMoment(QStringLiteral("2026-02-01T02:00:00Z")))}));
    });
}

TEST_F(ReportPageTest, AnEmptyPeriodSaysSoWithoutAsksAndStillShowsTheHistory)
{
    testing::inBothLanguages([&](Language) {
        showPage();
        EXPECT_EQ(visible<QLabel>(page, "noAttendance")->text(),
                  say("Tidak ada absensi di periode ini.", "No attendance in this period."));
        // With no asks their heading goes too, while the history heading stays even over an empty
        // list.
        EXPECT_FALSE(shows("exportRequests"));
        EXPECT_TRUE(rows("askRow").isEmpty());
        EXPECT_TRUE(shows("exportHistory"));
    });
}

TEST_F(ReportPageTest, OpenedOnTheFifthOfMarchItReportsAndExportsFromTheFirst)
{
    far.answer(exportCommand, Json{{"pending", true}});
    showPage();
    // The link's notice on connecting may load the page once more, for the same period.
    const std::vector<Json> asked = sent(report);
    ASSERT_FALSE(asked.empty());
    // The number of loads isn't fixed, so each request is checked instead of a total.
    for (const Json &period : asked)
        EXPECT_EQ(period, marchPeriod);
    // Every load asks for the report, the exports and the asks once, so the three counts have to
    // agree however often the page loaded.
    EXPECT_EQ(far.received(exports).size(), asked.size());
    EXPECT_EQ(far.received(exportAsks).size(), asked.size());
    exportNow();
    EXPECT_EQ(sent(exportCommand), std::vector<Json>{marchPeriod});
}

TEST_F(ReportPageTest, APickedPeriodRunsMidnightToMidnightAndLoadsAtOnce)
{
    showPage();
    // Past the load that the link's notice on connecting starts.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    // Taken after the wait above, so that the picked period can be told apart as exactly one load
    // more.
    const std::size_t loads = far.received(report).size();
    // One range is scripted for the two presses in this test; the second press is the one that
    // gets dismissed.
    picker->ranges.push_back(DateRange{QDate(2026, 2, 1), QDate(2026, 2, 15)});
    press(page, "period");
    ASSERT_TRUE(reloaded(page, report, loads + 1));
    EXPECT_EQ(sent(report).back(), (Json{{"from", "2026-02-01"}, {"to", "2026-02-15"}}));
    ASSERT_EQ(picker->asked.size(), 1u);
    // The picker opens on the first day of the period now shown and allows no day after today,
    // which is 5 March on the test clock.
    EXPECT_EQ(picker->asked[0].initial, QDate(2026, 3, 1));
    EXPECT_EQ(picker->asked[0].first, QDate(2020, 1, 1));
    EXPECT_EQ(picker->asked[0].last, QDate(2026, 3, 5));
    // This is the Indonesian form; English would put the month first.
    EXPECT_TRUE(spinUntil([&] { return rows("periodRow") == QStringList{"1 Feb 2026 – 15 Feb 2026"}; }));

    far.answer(exportCommand, Json{{"pending", true}});
    exportNow();
    EXPECT_EQ(sent(exportCommand).back(), (Json{{"from", "2026-02-01"}, {"to", "2026-02-15"}}));

    // A dismissed picker keeps the period and loads nothing.
    press(page, "period");
    ASSERT_TRUE(spinUntil([&] { return picker->asked.size() == 2; }));
    // The condition never holds, so this simply lets 100 ms of events pass, giving an unwanted
    // load the time to show up in the count below.
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(far.received(report).size(), loads + 1);
}

TEST_F(ReportPageTest, AnAnswerThatIsNotAListShowsOnlyThePanel)
{
    // Each of the three calls gets the wrong shape in turn. Resetting the others first means that
    // a single bad answer must be enough to fail the whole page.
    for (const QString &call : {report, exports, exportAsks}) {
        SCOPED_TRACE(call.toStdString());
        answerEmpty();
        far.answer(call, Json::object());
        showPage();
        EXPECT_TRUE(failed(page));
        EXPECT_FALSE(shows("periodRow"));
        EXPECT_FALSE(shows("exportHistory"));
    }
}

TEST_F(ReportPageTest, ACsvAnswerOpensItsDialogWhichCopiesAsOftenAsAskedUntilDone)
{
    // The text has one data row while the answer says 12, so the title checked below can only come
    // from the rows field and not from counting lines.
    const std::string csv = "day,name,minutes\n2026-03-02,Sari,485\n";
    far.answer(exportCommand, Json{{"csv", csv}, {"rows", 12}});
    testing::inBothLanguages([&](Language) {
        // The clipboard outlives the first language's run, and its copies would otherwise add to
        // the second's.
        clipboard->texts.clear();
        showPage();
        exportNow();
        CsvDialog *dialog = nullptr;
        // The condition also stores the pointer, so the dialog that ended the wait is the one used
        // afterwards.
        ASSERT_TRUE(spinUntil([&] { return (dialog = csvDialog()) != nullptr; }));
        EXPECT_EQ(testing::textOf(dialog, "title"), say("CSV berisi 12 baris", "Rows in the CSV: 12"));
        EXPECT_EQ(testing::textOf(dialog, "notice"),
                  say("Ekspor ini dicatat: siapa, kapan, dan periodenya. Data absensi adalah data pribadi; simpan "
                      "dan bagikan seperlunya.",
                      "This export is logged: who, when and for which period. Attendance data is personal data; "
                      "keep and share it only as needed."));
        EXPECT_EQ(dialog->findChild<AppButton *>(QStringLiteral("copyCsv"))->label(), say("Salin CSV", "Copy CSV"));
        EXPECT_EQ(dialog->findChild<AppButton *>(QStringLiteral("done"))->label(), say("Selesai", "Done"));

        press(dialog, "copyCsv");
        press(dialog, "copyCsv");
        // Two presses leave two identical texts, byte for byte with the line breaks, and the
        // dialog is still open after them.
        EXPECT_EQ(clipboard->texts, (QStringList{QString::fromStdString(csv), QString::fromStdString(csv)}));
        EXPECT_TRUE(dialog->isVisible());
        press(dialog, "done");
        // Looks the dialog up afresh, since the old pointer may not outlive the closing.
        EXPECT_TRUE(spinUntil([&] { return !csvDialog(); }));
    });
}

TEST_F(ReportPageTest, AnExportHeldForTheOwnerSaysSoAndOpensNoDialog)
{
    // An answer with pending has neither csv nor rows, and that must lead to this notice and not
    // to the missing-field message.
    far.answer(exportCommand, Json{{"pending", "ask-1"}});
    testing::inBothLanguages([&](Language) {
        showPage();
        exportNow();
        EXPECT_EQ(awaitSnackBar(),
                  say("Ekspor menunggu persetujuan pemilik. Setelah disetujui, unduh di halaman ini dalam sehari.",
                      "The export is waiting for the owner's approval. Once approved, download it on this page "
                      "within a day."));
        EXPECT_FALSE(csvDialog());
    });
}

TEST_F(ReportPageTest, AnApprovedAskDownloadsItsCsv)
{
    // The id is a number here and text in the other test. It has to go back in the download
    // command unchanged, as 41 and not "41".
    far.answer(exportAsks, Json::parse(R"([
        {"id": 41, "from": "2026-02-01", "to": "2026-02-28", "status": "approved", "until": "2026-03-06T03:00:00Z"}
    ])"));
    far.answer(download, Json{{"csv", "a\n"}, {"rows", 1}});
    showPage();
    press(page, "download");
    ASSERT_TRUE(far.waitFor(download, 1));
    EXPECT_EQ(sent(download), std::vector<Json>{(Json{{"ask", 41}})});
    CsvDialog *dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (dialog = csvDialog()) != nullptr; }));
    EXPECT_EQ(testing::textOf(dialog, "title"), QStringLiteral("CSV berisi 1 baris"));
}

TEST_F(ReportPageTest, AnAnswerWithoutItsCsvOrARefusalShowsAMessageAndNoDialog)
{
    struct Case {
        const char *name;
        // Kept as a function so that each case sets its answer just before its own page opens; run
        // all at once, the later answers would replace the earlier ones.
        std::function<void()> script;
        QString message;
    };
    // The first four are answers that arrive but can't be read, each with its own message. The
    // last is a refusal, whose text from the Head is shown as it is.
    const std::vector<Case> cases{
        {"no csv", [&] { far.answer(exportCommand, Json{{"rows", 3}}); }, QStringLiteral("Missing field \"csv\"")},
        {"no rows", [&] { far.answer(exportCommand, Json{{"csv", "a\n"}}); }, QStringLiteral("Missing field \"rows\"")},
        {"rows as text", [&] { far.answer(exportCommand, Json{{"csv", "a\n"}, {"rows", "12"}}); },
         QStringLiteral("Field \"rows\" is not an integer (string)")},
        {"a list", [&] { far.answer(exportCommand, Json::array()); },
         QStringLiteral("The export is not an object (list)")},
        {"refused", [&] { far.refuse(exportCommand, "forbidden", "Only the owner may export"); },
         QStringLiteral("Only the owner may export")},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        one.script();
        showPage();
        exportNow();
        EXPECT_EQ(awaitSnackBar(), one.message);
        EXPECT_FALSE(csvDialog());
    }
}

} // namespace
} // namespace kuvra
