// The kiosk PINs page and its PIN dialog offscreen against the test Head.
#include "attendance/everyone/kiosk_pins_page.h"

#include "manager_screens.h"

#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/atoms/app_button.h"
#include "ui/molecules/app_field.h"
#include "ui/section/section_list.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::visible;
using testing::spinUntil;

// branch is Json so that it can be null for a person without one. The default for roles is an
// empty array, which differs from a missing key: a missing key makes the load fail for an active
// person.
Json person(const char *id, const char *name, Json branch, bool active = true, Json roles = Json::array())
{
    return Json{{"id", id}, {"name", name}, {"branch", std::move(branch)}, {"roles", std::move(roles)}, {"active", active}};
}

// Each person stands for one rule of the list: Ana has a named branch, b9 of Budi is not among the
// branches, Ina is inactive, Olga is an owner and Cici has no branch. Rows are expected for Ana,
// Budi and Cici.
const Json staff = Json{
    {"people", Json::array({person("ana", "Ana", "b1"), person("budi", "Budi", "b9"), person("ina", "Ina", "b1", false),
                            person("olga", "Olga", "b1", true, {"owner"}), person("cici", "Cici", nullptr)})},
    {"branches", {{"b1", "Toko Utama"}}}};

// A person's row in a form that tests can compare: title and subtitle joined by a bar, whether it
// is enabled, and the texts of its menu in order.
struct Row {
    QString line;
    bool enabled;
    QStringList menu;
    bool operator==(const Row &) const = default;
};

// googletest finds this by argument-dependent lookup and uses it to print rows readably when a
// comparison fails.
void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.line.toStdString() << (row.enabled ? "" : " (disabled)") << " [" << row.menu.join(',').toStdString()
         << "]";
}

std::vector<Row> rowsOf(const QWidget *page)
{
    std::vector<Row> rows;
    // findChildren() follows the order of the object tree, and the expected list is compared in
    // that same order.
    for (ListRow *row : page->findChildren<ListRow *>(QStringLiteral("personRow"))) {
        if (!row->isVisible())
            continue;
        QStringList menu;
        // A row without a menu keeps an empty list, as expected for Cici.
        if (auto *actions = row->findChild<QMenu *>(QStringLiteral("personActions"))) {
            for (QAction *action : actions->actions())
                menu << action->text();
        }
        rows.push_back({row->titleLabel()->text() + " | " + row->subtitleLabel()->text(), row->isEnabled(), menu});
    }
    return rows;
}

// Runs the page against a Head whose answers the test chooses. showPins() must come first in a
// test, since action() and typeForAna() search the page it makes.
class KioskPinsPageTest : public testing::ManagerScreens {
protected:
    // The default roster is an array with one object in it, so only Ana counts as having a PIN.
    KioskPinsPage *showPins(Json people = staff, Json roster = Json::array({{{"person", "ana"}}}))
    {
        // All four answers are set before the page starts, so they are ready when it loads. The
        // two commands succeed with an empty object.
        far.answer(QStringLiteral("people.list"), std::move(people));
        far.answer(QStringLiteral("attendance.kioskRoster"), std::move(roster));
        far.answer(QStringLiteral("attendance.setKioskPin"), Json::object());
        far.answer(QStringLiteral("attendance.clearKioskPin"), Json::object());
        page = new KioskPinsPage;
        start(page);
        return page;
    }

    // Finds a person by the name shown, not by id, and only among visible rows. Null when nobody
    // matches; a matching row must have a menu, because its actions are looked up there directly.
    QAction *action(const char *person, const char *name) const
    {
        for (ListRow *row : page->findChildren<ListRow *>(QStringLiteral("personRow"))) {
            if (row->isVisible() && row->titleLabel()->text() == QLatin1String(person))
                return row->findChild<QMenu *>(QStringLiteral("personActions"))->findChild<QAction *>(QString::fromLatin1(name));
        }
        return nullptr;
    }

    // Opens the PIN dialog for Ana and types pin into it.
    PinDialog *typeForAna(const QString &pin)
    {
        // The dialog may appear only after trigger() returns, hence the wait and the second
        // lookup. Nothing is sent yet: the caller presses save or cancel.
        action("Ana", "set")->trigger();
        EXPECT_TRUE(spinUntil([&] { return visible<PinDialog>(window.get(), "pinDialog"); }));
        auto *dialog = visible<PinDialog>(window.get(), "pinDialog");
        QTest::keyClicks(dialog->findChild<AppField *>(QStringLiteral("pin"))->lineEdit(), pin);
        return dialog;
    }

    KioskPinsPage *page = nullptr;
};

TEST_F(KioskPinsPageTest, ListsActivePeopleButOwnersWithTheirBranchAndPin)
{
    // The whole body runs once per language with a page of its own, and say() gives the text that
    // belongs to the current one.
    testing::inBothLanguages([&](Language) {
        showPins();
        ASSERT_FALSE(failed(page));
        EXPECT_EQ(page->windowTitle(), say("PIN absen", "Attendance PINs"));
        EXPECT_EQ(visible<QLabel>(page, "explanation")->text(),
                  say("Untuk yang tidak punya HP: mereka absen dengan PIN di kasir cabangnya, atau di kepala toko.",
                      "For people without a phone: they clock in with a PIN on their branch's till, or on the head."));
        const QString set = say("Atur PIN", "Set PIN");
        const QString clear = say("Hapus PIN", "Delete PIN");
        // Budi's branch has no name to show, so a question mark takes its place, and without a PIN
        // there is nothing to delete. Cici's row is disabled and has no menu, since a branch must
        // be set first.
        const std::vector<Row> expected{
            {"Ana | Toko Utama · " + say("Punya PIN", "Has a PIN"), true, {set, clear}},
            {"Budi | ? · " + say("Belum punya PIN", "No PIN yet"), true, {set}},
            {"Cici | " + say("Tanpa cabang: atur cabangnya dulu di Orang", "No branch: set their branch first in People"),
             false, {}},
        };
        EXPECT_EQ(rowsOf(page), expected);
    });
}

TEST_F(KioskPinsPageTest, AnActivePersonWithoutRolesFailsTheLoadAnInactiveOneIsSkippedFirst)
{
    testing::inBothLanguages([&](Language) {
        // A copy, so the people added below reach neither the shared staff nor the run in the
        // other language.
        Json people = staff;
        // Tono has no roles key, but he is inactive and so is dropped before the roles are looked
        // at. The load succeeds.
        people["people"].push_back({{"id", "tono"}, {"name", "Tono"}, {"branch", "b1"}, {"active", false}});
        showPins(people);
        EXPECT_FALSE(failed(page));

        // Dedi lacks the same key but is active, and that one record fails the whole load.
        people["people"].push_back({{"id", "dedi"}, {"name", "Dedi"}, {"branch", "b1"}, {"active", true}});
        showPins(people);
        EXPECT_TRUE(failed(page));
    });
}

TEST_F(KioskPinsPageTest, SaveTakesFourToSixDigitsOnly)
{
    testing::inBothLanguages([&](Language) {
        showPins();
        // typed is what the keys send, field what the dialog then holds, and saves whether the
        // save button is enabled.
        struct Case {
            const char *typed;
            const char *field;
            bool saves;
        };
        // A letter or a space stays in the field and only keeps save disabled. A seventh digit
        // never gets in, so 1234567 becomes 123456 and can be saved.
        const std::vector<Case> cases{
            {"1234", "1234", true},   {"123456", "123456", true}, {"123", "123", false},
            {"12a4", "12a4", false},  {" 1234", " 1234", false},  {"1234567", "123456", true},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed);
            PinDialog *dialog = typeForAna(QString::fromLatin1(c.typed));
            EXPECT_EQ(dialog->pin(), QLatin1String(c.field));
            EXPECT_EQ(dialog->findChild<AppButton *>(QStringLiteral("save"))->isEnabled(), c.saves);
            EXPECT_EQ(testing::textOf(dialog, QStringLiteral("title")), say("PIN absen ", "Attendance PIN for ") + "Ana");
            testing::clickOn(dialog, QStringLiteral("cancel"));
            // The old dialog must be gone before the next case, or typeForAna() would find it and
            // type into it.
            ASSERT_TRUE(spinUntil([&] { return !visible<PinDialog>(window.get(), "pinDialog"); }));
        }
        // Gives a command that was sent late the chance to arrive before the check.
        QApplication::processEvents();
        // Cancelling sends nothing.
        EXPECT_TRUE(sent(QStringLiteral("attendance.setKioskPin")).empty());
    });
}

TEST_F(KioskPinsPageTest, SetAndDeleteSendSignedCommandsAndARefusalShowsTheHeadsMessage)
{
    testing::inBothLanguages([&](Language) {
        showPins();
        // Commands from the run in the other language may already be recorded, so the waits below
        // ask for one more than the count taken here.
        const std::size_t sets = sent(QStringLiteral("attendance.setKioskPin")).size();
        const std::size_t clears = sent(QStringLiteral("attendance.clearKioskPin")).size();
        testing::clickOn(typeForAna(QStringLiteral("0042")), QStringLiteral("save"));
        ASSERT_TRUE(far.waitFor(QStringLiteral("attendance.setKioskPin"), sets + 1));
        const auto setting = far.received(QStringLiteral("attendance.setKioskPin")).back();
        // The PIN travels as a string, so 0042 keeps its leading zeros.
        EXPECT_EQ(setting.arguments, (Json{{"person", "ana"}, {"pin", "0042"}}));
        EXPECT_TRUE(setting.signatureValid);

        // The Head's roster answer still names Ana, so her row keeps the delete action, here and
        // again below.
        action("Ana", "clear")->trigger();
        ASSERT_TRUE(far.waitFor(QStringLiteral("attendance.clearKioskPin"), clears + 1));
        EXPECT_EQ(sent(QStringLiteral("attendance.clearKioskPin")).back(), (Json{{"person", "ana"}}));

        // From here on the Head refuses the command. The next language starts with showPins(),
        // which sets the accepting answer again.
        far.refuse(QStringLiteral("attendance.clearKioskPin"), "forbidden", "Only the owner may do that");
        action("Ana", "clear")->trigger();
        // The message comes from the Head and is shown as it is, so it reads the same in both
        // languages.
        EXPECT_TRUE(spinUntil([&] { return snackBar() == QLatin1String("Only the owner may do that"); }));
    });
}


} // namespace
} // namespace kuvra
