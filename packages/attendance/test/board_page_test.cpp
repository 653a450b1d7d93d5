// Today's board offscreen against the test Head.
#include "attendance/everyone/board_page.h"
#include "attendance/records/moment.h"

#include "manager_screens.h"

#include "support/screen_test_support.h"
#include "ui/atoms/styled_text.h"
#include "ui/section/long_list.h"
#include "ui/section/section_list.h"

#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::visible;

// A null active leaves the key out altogether, which is a different case from false: the board has
// to cope with a person who carries no "active" at all.
Json person(const char *id, const char *name, Json active, Json roles = Json::array())
{
    Json shown{{"id", id}, {"name", name}, {"branch", nullptr}, {"roles", std::move(roles)}};
    if (!active.is_null())
        shown["active"] = std::move(active);
    return shown;
}

Json people(Json list) { return Json{{"people", std::move(list)}, {"branches", Json::object()}}; }

// The board's rows, top to bottom: a heading as it reads, a row as its title and, after " | ",
// the line under it when there is one.
QStringList rowsOf(const QWidget *page)
{
    QStringList rows;
    QList<QObject *> children;
    // Both list widgets are supported, as the rows can sit in either; a page that shows neither
    // gives no rows.
    if (const auto *list = visible<LongList>(page, "list")) {
        for (int at = 0; at < list->count(); ++at)
            children.append(list->rowWidget(at));
    } else if (const auto *area = visible<QScrollArea>(page, "list")) {
        children = area->widget()->children();
    }
    for (QObject *child : children) {
        // A ListRow is a QWidget as well, so it is tried first; otherwise its first text would be
        // taken for a heading. A child that is no widget, such as a layout, passes both casts and
        // adds nothing.
        if (auto *row = qobject_cast<ListRow *>(child)) {
            const QString under = row->subtitleLabel()->text();
            rows << row->titleLabel()->text() + (under.isEmpty() ? QString() : " | " + under);
        } else if (auto *widget = qobject_cast<QWidget *>(child)) {
            if (auto *heading = widget->findChild<StyledText *>())
                rows << heading->text();
        }
    }
    return rows;
}

class BoardPageTest : public testing::ManagerScreens {
protected:
    BoardPage *showBoard(Json board, Json list)
    {
        // The page joins two answers, so both are set before it starts and loads.
        far.answer(QStringLiteral("attendance.board"), std::move(board));
        far.answer(QStringLiteral("people.list"), std::move(list));
        auto *page = new BoardPage;
        start(page);
        return page;
    }
};

TEST_F(BoardPageTest, JoinsTheBoardWithThePeopleList)
{
    testing::inBothLanguages([&](Language) {
        const QString since = when(parseMoment(QStringLiteral("2026-03-05T01:00:00Z")));
        const QString last = when(parseMoment(QStringLiteral("2026-03-05T09:30:00Z")));
        const QString atWork = say("Sedang bekerja (%1)", "At work (%1)");
        const QString out = say("Sudah pulang (%1)", "Clocked out (%1)");
        const QString absent = say("Belum absen (%1)", "Not clocked in (%1)");
        const QString inSince = say("Masuk ", "In since ");
        // Chosen so that just Ana and Budi can count as absent: Olga is an owner, Ina is inactive
        // and Mia has no "active". A manager's role, as Budi has, does not exempt him.
        const Json staff = Json::array({person("ana", "Ana", true), person("olga", "Olga", true, {"owner"}),
                                        person("ina", "Ina", false), person("mia", "Mia", nullptr),
                                        person("budi", "Budi", true, {"manager@b1"})});
        struct Case {
            const char *what;
            Json board;
            QStringList rows;
        };
        // With an empty board nobody is in or out and the two expected people are absent, giving
        // 0, 0 and 2. In the second case Olga is listed at work although owners are not expected.
        // Only a true "in" counts as working: missing (Ana), "yes" (Tamu) and false (Budi) all
        // land under clocked out, which makes 3, in the board's order. Tamu appears without being
        // among the people, and since Ana and Budi are both on the board, 0 are absent.
        const std::vector<Case> cases{
            {"an empty board", Json::array(),
             {atWork.arg(0), out.arg(0), absent.arg(2), QStringLiteral("Ana"), QStringLiteral("Budi")}},
            {"an owner at work, someone in without \"in\", someone not among the people",
             Json::array({{{"person", "olga"}, {"name", "Olga"}, {"in", true}, {"since", "2026-03-05T01:00:00Z"}},
                          {{"person", "ana"}, {"name", "Ana"}, {"last", "2026-03-05T09:30:00Z"}},
                          {{"person", "tamu"}, {"name", "Tamu"}, {"in", "yes"}, {"last", "2026-03-05T09:30:00Z"}},
                          {{"person", "budi"}, {"name", "Budi"}, {"in", false}, {"last", "2026-03-05T09:30:00Z"}}}),
             {atWork.arg(1), "Olga | " + inSince + since, out.arg(3), "Ana | " + last, "Tamu | " + last,
              "Budi | " + last, absent.arg(0)}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            BoardPage *page = showBoard(c.board, people(staff));
            EXPECT_FALSE(failed(page));
            EXPECT_EQ(rowsOf(page), c.rows);
            EXPECT_EQ(page->windowTitle(), say("Papan hari ini", "Today's board"));
        }
    });
}

TEST_F(BoardPageTest, AnswersOfAnotherShapeFailTheLoad)
{
    testing::inBothLanguages([&](Language) {
        struct Case {
            const char *what;
            Json board;
            Json list;
        };
        // Each case breaks one thing and keeps the other answer well-formed where it can, so a
        // failed load points to the part named. The fourth writes its person out by hand, because
        // person() adds "roles" every time.
        const std::vector<Case> cases{
            {"a board that is not a list", Json::object(), people(Json::array())},
            {"a board entry that is not an object", Json::array({"ana"}), people(Json::array())},
            {"no people list", Json::array(), Json::object()},
            {"an active person without roles", Json::array(), people(Json::array({{{"id", "ana"}, {"name", "Ana"}, {"active", true}}}))},
            {"a listed person whose name is not text", Json::array(), people(Json::array({person("ana", "Ana", true)}))},
        };
        // Taken by copy, as the last case changes its list below and cases is const.
        for (Case c : cases) {
            SCOPED_TRACE(c.what);
            // person() accepts a name as text only, so the number is put in afterwards.
            if (std::string(c.what).starts_with("a listed"))
                c.list["people"][0]["name"] = 7;
            BoardPage *page = showBoard(c.board, c.list);
            EXPECT_TRUE(failed(page));
        }
        // Someone inactive is skipped before their roles are read.
        BoardPage *page = showBoard(Json::array(), people(Json::array({{{"id", "ina"}, {"name", "Ina"}, {"active", false}}})));
        // The same entry without roles that failed above when active now loads, so the check of
        // roles applies just to people who are counted.
        EXPECT_FALSE(failed(page));
    });
}


} // namespace
} // namespace kuvra
