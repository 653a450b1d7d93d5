// Everyone's attendance, and the clock page's way to it, offscreen against the test Head.
#include "attendance/clock/clock_page.h"
#include "attendance/clock/punch_tile.h"
#include "attendance/everyone/attendance_page.h"
#include "attendance/everyone/board_page.h"
#include "attendance/everyone/kiosk_pins_page.h"
#include "attendance/everyone/locations_page.h"
#include "attendance/report/report_page.h"

#include "manager_screens.h"

#include "core/i18n/language.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/section/long_list.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::visible;
using testing::spinUntil;
using testing::textOf;

// A clock-in as the Head lists it. Kind and moments are fixed, so the cases differ just in id,
// person, name and flags. A null name is a case of its own: the expected rows then show the
// person's id, "budi", in its place.
Json punch(const char *id, const char *person, Json name, Json flags = Json::array())
{
    return Json{{"id", id}, {"person", person}, {"kind", "in"}, {"at", "2026-03-04T01:00:00Z"},
                {"received", "2026-03-04T01:00:01Z"}, {"flags", std::move(flags)}, {"name", std::move(name)}};
}

// The rows of the page's list, top to bottom: a tile as its title, the heading and the empty
// text as they read, a divider as "divider".
QStringList rowsOf(const QWidget *page)
{
    QStringList rows;
    QList<QWidget *> children;
    // Rows are read from a LongList or from a plain scroll area, whichever is visible under the
    // name "list". With neither, children stays empty and the result is an empty list instead of a
    // crash.
    if (const auto *list = visible<LongList>(page, "list")) {
        for (int at = 0; at < list->count(); ++at)
            children.append(list->rowWidget(at));
    } else if (const auto *area = visible<QScrollArea>(page, "list")) {
        // children() lists plain QObjects too, such as a layout. The cast turns those into null,
        // which the loop below skips.
        for (QObject *child : area->widget()->children())
            children.append(qobject_cast<QWidget *>(child));
    }
    for (QWidget *row : children) {
        if (!row)
            continue;
        // The order of these checks matters: a tile holds styled texts of its own, so it must be
        // recognised before the last branch, which takes the first StyledText found inside any
        // other widget.
        if (auto *tile = qobject_cast<PunchTile *>(row))
            rows << textOf(tile, QStringLiteral("title"));
        else if (row->objectName() == u"divider")
            rows << QStringLiteral("divider");
        else if (auto *label = qobject_cast<QLabel *>(row))
            rows << label->text();
        else if (auto *text = row->findChild<StyledText *>())
            rows << text->text();
    }
    return rows;
}

// Each test starts a page through showPage with the punches it wants; the Head, the clock and the
// page stack come from the base class.
class AttendancePageTest : public testing::ManagerScreens {
protected:
    AttendancePage *showPage(Json answer)
    {
        // The answer has to be in place before start, because the page asks for its punches as
        // part of being started.
        far.answer(QStringLiteral("attendance.punches"), std::move(answer));
        auto *page = new AttendancePage;
        start(page);
        return page;
    }
};

TEST_F(AttendancePageTest, FlaggedPunchesComeFirstUnderTheirCountThenADivider)
{
    testing::inBothLanguages([&](Language) {
        // Formatted with when() rather than written out, so the cases pin the order and make-up of
        // the rows and leave the form of a moment open. It is built inside the callback because
        // the language changes between runs.
        const QString at = when(parseMoment(QStringLiteral("2026-03-04T01:00:00Z")));
        const QString in = say("Masuk", "Clock-in");
        struct Case {
            const char *what;
            Json answer;
            QStringList rows;
        };
        // A punch with a flag moves above the divider and the heading counts those punches; inside
        // both groups the answer's order stays. In the mixed case p2 is flagged, so the rows run:
        // count 1, p2, divider, p1, p3. With all flagged the divider still ends the group though
        // nothing follows, and with none flagged there is neither heading nor divider.
        const std::vector<Case> cases{
            {"all flagged", Json::array({punch("p1", "ana", "Ana", {"outside"}), punch("p2", "budi", "Budi", {"mocked"})}),
             {say("2 perlu dilihat", "To check: 2"), "Ana · " + in + " · " + at, "Budi · " + in + " · " + at,
              QStringLiteral("divider")}},
            {"none flagged", Json::array({punch("p1", "ana", "Ana"), punch("p2", "budi", nullptr)}),
             {"Ana · " + in + " · " + at, "budi · " + in + " · " + at}},
            {"mixed, in the answer's order",
             Json::array({punch("p1", "ana", "Ana"), punch("p2", "budi", nullptr, {"offline"}), punch("p3", "cici", "Cici")}),
             {say("1 perlu dilihat", "To check: 1"), "budi · " + in + " · " + at, QStringLiteral("divider"),
              "Ana · " + in + " · " + at, "Cici · " + in + " · " + at}},
            {"empty", Json::array(), {say("Belum ada absensi minggu ini.", "No attendance this week yet.")}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            AttendancePage *page = showPage(c.answer);
            EXPECT_FALSE(failed(page));
            EXPECT_EQ(rowsOf(page), c.rows);
        }
    });
}

TEST_F(AttendancePageTest, AnUnknownFlagOrAWrongAnswerFailsTheWholeLoad)
{
    testing::inBothLanguages([&](Language) {
        // Three ways to be wrong: a flag the page does not know ("late") on the second of two
        // punches, an object where a list belongs, and a list entry that is text instead of an
        // object.
        for (const Json &answer : {Json::array({punch("p1", "ana", "Ana"), punch("p2", "budi", "Budi", {"late"})}),
                                   Json::object(), Json::array({"p1"})}) {
            SCOPED_TRACE(answer.dump());
            AttendancePage *page = showPage(answer);
            EXPECT_TRUE(failed(page));
            // The first answer also holds a valid punch. No tile at all proves that the load is
            // all or nothing, so a manager never sees a list that silently lacks an entry.
            EXPECT_TRUE(page->findChildren<PunchTile *>().isEmpty());
            EXPECT_EQ(textOf(page, QStringLiteral("watchedFailureText")),
                      say("Kepala toko tidak terjangkau.", "Can't reach the head."));
        }
    });
}

TEST_F(AttendancePageTest, EveryLoadAsksForTheSevenDaysBeforeThatLoad)
{
    testing::inBothLanguages([&](Language) {
        // Set before the page exists, as its first load takes the start of the range from this
        // clock: 2 March 03:00 less seven days is 23 February 03:00, February 2026 having 28 days.
        clock->set(1'772'420'400'000); // 2026-03-02T03:00:00Z
        AttendancePage *page = showPage(Json::array());
        // The Head's log keeps growing through both language runs, so the reload is recognised by
        // the count rising from here, not by a fixed number.
        const std::size_t before = sent(QStringLiteral("attendance.punches")).size();
        EXPECT_EQ(sent(QStringLiteral("attendance.punches")).back(), (Json{{"since", "2026-02-23T03:00:00.000Z"}}));
        clock->advance(std::chrono::hours(3));
        // A change notice for "attendance" makes the open page load again. With the clock three
        // hours on, the start of the range moves from 03:00 to 06:00, which shows that it is
        // worked out per load and not kept from the first.
        far.notify({QStringLiteral("attendance")});
        // An ASSERT, since without a new request back() below would look at the earlier one.
        ASSERT_TRUE(far.waitFor(QStringLiteral("attendance.punches"), before + 1));
        EXPECT_EQ(sent(QStringLiteral("attendance.punches")).back(), (Json{{"since", "2026-02-23T06:00:00.000Z"}}));
        EXPECT_FALSE(failed(page));
    });
}

TEST_F(AttendancePageTest, TheBarOpensTheBoardAndTheMoreMenuItsPagesWithTheSameBackend)
{
    testing::inBothLanguages([&](Language) {
        // Each page opened below gets an empty but well-formed answer, so that its own load has
        // something to succeed with.
        far.answer(QStringLiteral("attendance.board"), Json::array());
        far.answer(QStringLiteral("people.list"), Json{{"people", Json::array()}, {"branches", Json::object()}});
        far.answer(QStringLiteral("attendance.kioskRoster"), Json::array());
        far.answer(QStringLiteral("attendance.locations"),
                          Json{{"locations", Json::array()}, {"branches", Json::object()}, {"policy", Json::object()}});
        AttendancePage *page = showPage(Json::array());

        EXPECT_EQ(page->findChild<AppIconButton *>(QStringLiteral("board"))->toolTip(),
                  say("Papan hari ini", "Today's board"));
        EXPECT_EQ(page->findChild<AppIconButton *>(QStringLiteral("more"))->toolTip(), say("Lainnya", "More"));
        QStringList items;
        for (QAction *action : page->moreMenu()->actions())
            items << action->text();
        EXPECT_EQ(items, (QStringList{say("Laporan absensi", "Attendance report"), say("PIN absen", "Attendance PINs"),
                                      say("Lokasi kerja", "Work locations")}));

        testing::clickOn(page, QStringLiteral("board"));
        EXPECT_TRUE(qobject_cast<BoardPage *>(top()));
        // A load that succeeds shows that the opened page got a backend that reaches this Head.
        EXPECT_FALSE(failed(stack->top()));
        // Back to the attendance page before the next one is opened, so that top() can't be a page
        // left from the step before.
        stack->pop();
        // The actions are found by object name and triggered directly; the menu need not pop up,
        // and the names stay the same in both languages.
        page->moreMenu()->findChild<QAction *>(QStringLiteral("report"))->trigger();
        EXPECT_TRUE(qobject_cast<ReportPage *>(top()));
        stack->pop();
        page->moreMenu()->findChild<QAction *>(QStringLiteral("pins"))->trigger();
        EXPECT_TRUE(qobject_cast<KioskPinsPage *>(top()));
        stack->pop();
        page->moreMenu()->findChild<QAction *>(QStringLiteral("locations"))->trigger();
        EXPECT_TRUE(qobject_cast<LocationsPage *>(top()));
    });
}

TEST_F(AttendancePageTest, OnlyAManagerSeesEveryoneAndWorkLocationsOnTheClockPageAndReachesThem)
{
    setAppLanguage(Language::english);
    far.answer(QStringLiteral("attendance.me"), Json{{"punches", Json::array()}, {"in", false}, {"policy", Json::object()}});
    far.answer(QStringLiteral("attendance.punches"), Json::array());
    far.answer(QStringLiteral("attendance.locations"),
               Json{{"locations", Json::array()}, {"branches", Json::object()}, {"policy", Json::object()}});
    for (const bool manages : {false, true}) {
        SCOPED_TRACE(manages);
        auto *clockPage = new ClockPage;
        start(clockPage, manages);
        auto *everyone = clockPage->findChild<AppIconButton *>(QStringLiteral("everyone"));
        auto *locations = clockPage->findChild<AppIconButton *>(QStringLiteral("locations"));
        // For someone who doesn't manage, the buttons must not exist at all, not merely be hidden
        // or disabled. As an ASSERT it also guards the pointers used below.
        ASSERT_EQ(everyone != nullptr, manages);
        ASSERT_EQ(locations != nullptr, manages);
        if (!manages)
            continue;
        EXPECT_EQ(everyone->toolTip(), QStringLiteral("Everyone"));
        EXPECT_EQ(locations->toolTip(), QStringLiteral("Work locations"));
        testing::clickOn(clockPage, QStringLiteral("everyone"));
        auto *page = qobject_cast<AttendancePage *>(top());
        ASSERT_TRUE(page);
        EXPECT_FALSE(failed(page));
        stack->pop();
        testing::clickOn(clockPage, QStringLiteral("locations"));
        EXPECT_TRUE(qobject_cast<LocationsPage *>(top()));
    }
}

} // namespace
} // namespace kuvra
