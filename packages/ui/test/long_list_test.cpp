#include "ui/atoms/status_badge.h"
#include "ui/section/long_list.h"
#include "ui/section/section_list.h"

#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QScrollBar>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kuvra {
namespace {

// A heading, 10,000 rows that record their taps (row 1 disabled), and a last part whose Enter
// does its own thing.
class LongLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        applyTheme(window.get(), BrandThemeMaterialX::light());
        auto *layout = new QVBoxLayout(window.get());
        std::vector<LongList::Part> parts;
        parts.push_back(LongList::one([] { return heading(QStringLiteral("Heading"), "heading"); },
                                      QStringLiteral("Heading")));
        parts.push_back({10000,
                         [this](int row) -> QWidget * {
                             auto *shown = new ListRow(QStringLiteral("Row %1").arg(row), QStringLiteral("under"));
                             shown->setOnTap([this, row] { tapped.append(QStringLiteral("row %1").arg(row)); });
                             shown->setEnabled(row != 1);
                             return shown;
                         },
                         [](int row) { return QStringLiteral("Row %1").arg(row); }});
        parts.push_back({1, [](int) { return new QLabel(QStringLiteral("end")); }, {},
                         [this](int) { tapped.append(QStringLiteral("end")); }});
        list = longList(std::move(parts));
        layout->addWidget(list);
        window->resize(400, 600);
        window->show();
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    LongList *list = nullptr;
    QStringList tapped;
};

TEST_F(LongLists, EnterSpaceAndThePressActionActivateTheCurrentRowLikeATap)
{
    struct Case {
        int row;
        QStringList tapped;
    };
    const Case cases[] = {
        {1, {"row 0"}},      // a row that is a button is clicked
        {2, {}},             // a disabled row is not
        {0, {}},             // a heading is no button
        {10001, {"end"}},    // a part's own action, even far below the first screen
    };
    list->setFocus();
    for (const char *way : {"Return", "Space", "press action"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(way) + " on row " + std::to_string(c.row));
            tapped.clear();
            const QModelIndex index = list->model()->index(c.row, 0);
            QAccessibleInterface *row = QAccessible::queryAccessibleInterface(list)->child(c.row);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
                      !c.tapped.isEmpty());
            if (way == std::string("press action")) {
                row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            } else {
                list->setCurrentIndex(index);
                QApplication::processEvents();
                QTest::keyClick(list, way == std::string("Return") ? Qt::Key_Return : Qt::Key_Space);
            }
            EXPECT_EQ(tapped, c.tapped);
        }
    }
    // The mouse reaches the row widgets themselves.
    list->scrollToTop();
    QApplication::processEvents();
    tapped.clear();
    QTest::mouseClick(list->rowWidget(3), Qt::LeftButton);
    EXPECT_EQ(tapped, QStringList{"row 2"});
}

TEST_F(LongLists, HoldsAFewScreensOfRowsEachPartAtItsOwnHeight)
{
    EXPECT_EQ(list->count(), 10002);
    EXPECT_LE(list->madeRows(), 60);
    const QRect headingRect = list->visualRect(list->model()->index(0, 0));
    const QRect rowRect = list->visualRect(list->model()->index(1, 0));
    EXPECT_NE(headingRect.height(), rowRect.height());
    EXPECT_EQ(list->rowWidget(1)->geometry(), rowRect);
    EXPECT_EQ(list->model()->index(5, 0).data(Qt::AccessibleTextRole).toString(), "Row 4");

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    EXPECT_EQ(list->rowWidget(1), nullptr);
    EXPECT_LE(list->madeRows(), 60);
    const QModelIndex middle = list->indexAt(QPoint(10, list->viewport()->height() / 2));
    ASSERT_TRUE(middle.isValid());
    // The rows at the top of the view come at once, the rest of the view a few a turn.
    ASSERT_NE(list->rowWidget(list->indexAt(QPoint(10, 1)).row()), nullptr);
    for (int turn = 0; turn < 20 && !list->rowWidget(middle.row()); ++turn)
        QApplication::processEvents();
    ASSERT_NE(list->rowWidget(middle.row()), nullptr);
    EXPECT_EQ(list->rowWidget(middle.row())->geometry(), list->visualRect(middle));
}

// After a click on a row (its widget takes the keyboard), the keyboard stays within the list
// wherever the current row goes, even far enough that the clicked row's widget is dropped, and
// Return opens the row then current. Scrolled away with the wheel alone, the dropped row hands
// the keyboard to the list.
TEST(LongListRows, TheKeyboardStaysWithTheListAfterAClickWhereverTheCurrentRowGoes)
{
    // 300 rows, of which only the last starts with Z.
    const auto nameOf = [](int row) { return row == 299 ? QStringLiteral("Zaenal") : QStringLiteral("Apel %1").arg(row); };
    struct Case {
        const char *what;
        std::function<void()> move; // each key goes where the keyboard is, as a person's does
        QString endsOn;             // the current row at the end; empty: not checked
    };
    const auto typed = [](const QString &keys) {
        return [keys] {
            for (const QChar key : keys)
                QTest::keyClicks(QApplication::focusWidget(), key);
        };
    };
    const auto pressed = [](Qt::Key key) { return [key] { QTest::keyClick(QApplication::focusWidget(), key); }; };
    LongList *list = nullptr;
    const Case cases[] = {
        {"a search that ends far down", typed(QStringLiteral("zae")), QStringLiteral("Zaenal")},
        {"a search that ends near", typed(QStringLiteral("apel 5")), QStringLiteral("Apel 5")},
        {"End", pressed(Qt::Key_End), QStringLiteral("Zaenal")},
        {"Page Down", pressed(Qt::Key_PageDown), QString()},
        {"Down", pressed(Qt::Key_Down), QStringLiteral("Apel 1")},
        {"the wheel, the current row unchanged",
         [&list] { list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum()); }, QStringLiteral("Apel 0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        applyTheme(&window, BrandThemeMaterialX::light());
        auto *layout = new QVBoxLayout(&window);
        QStringList opened;
        list = longList(
            300,
            [&opened, nameOf](int row) -> QWidget * {
                auto *shown = new ListRow(nameOf(row), QStringLiteral("Buah"));
                shown->setOnTap([&opened, nameOf, row] { opened.append(nameOf(row)); });
                return shown;
            },
            nameOf);
        layout->addWidget(list);
        window.resize(400, 600);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        QTest::mouseClick(list->rowWidget(0), Qt::LeftButton);
        ASSERT_EQ(opened, QStringList{"Apel 0"}) << "a click opens its row";
        ASSERT_EQ(QApplication::focusWidget(), list->rowWidget(0));
        opened.clear();
        c.move();
        QApplication::processEvents();
        // On the list, or on the current row: no other row's widget keeps it.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        const QWidget *currentRow = list->rowWidget(list->currentIndex().row());
        EXPECT_TRUE(focus == list || (currentRow && (focus == currentRow || currentRow->isAncestorOf(focus))));
        const QString current = list->currentIndex().data().toString();
        if (!c.endsOn.isEmpty()) {
            EXPECT_EQ(current, c.endsOn);
        }
        if (!currentRow)
            continue; // scrolled away from the current row: nothing of it to open
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(opened, QStringList{current});
    }
}

// A row with a badge and a button in it: to assistive technology it is a list item named by its
// first line and described by the rest, badge included, with the button as its child; Tab goes
// from the list to the current row's button, then past the list, never to another row's.
TEST(LongListRows, ReadWholeWithTheirControlsAsChildrenThatTabReaches)
{
    QWidget window;
    applyTheme(&window, BrandThemeMaterialX::light());
    auto *layout = new QVBoxLayout(&window);
    QStringList pressed;
    LongList *list = longList(
        50,
        [&pressed](int row) -> QWidget * {
            auto *shown = new QWidget;
            auto *rowLayout = new QHBoxLayout(shown);
            auto *texts = new QVBoxLayout;
            texts->addWidget(new QLabel(QStringLiteral("Claim %1").arg(row)));
            texts->addWidget(new QLabel(QStringLiteral("1 March")));
            rowLayout->addLayout(texts, 1);
            rowLayout->addWidget(new StatusBadge(QStringLiteral("Waiting"), StatusTone::warning));
            auto *receipt = new QToolButton;
            receipt->setObjectName(QStringLiteral("receipt"));
            receipt->setText(QStringLiteral("Receipt"));
            QObject::connect(receipt, &QToolButton::clicked, receipt, [&pressed, row] { pressed.append(QString::number(row)); });
            rowLayout->addWidget(receipt);
            return shown;
        },
        [](int row) { return QStringLiteral("Claim %1").arg(row); });
    layout->addWidget(list);
    auto *after = new QToolButton;
    after->setObjectName(QStringLiteral("after"));
    layout->addWidget(after);
    window.resize(400, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(list)->child(2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), "Claim 2");
    EXPECT_EQ(row->text(QAccessible::Description), "1 March, Waiting");
    EXPECT_FALSE(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
        << "a click on it does nothing";
    QAccessibleInterface *button = nullptr;
    for (int i = 0; i < row->childCount() && !button; ++i)
        if (row->child(i)->role() == QAccessible::Button)
            button = row->child(i);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(QAccessible::Name), "Receipt");
    EXPECT_EQ(button->parent(), row);
    EXPECT_EQ(row->parent(), QAccessible::queryAccessibleInterface(list));
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, QStringList{"2"});

    list->setFocus();
    list->setCurrentIndex(list->model()->index(3, 0));
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), list->rowWidget(3)->findChild<QWidget *>("receipt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), list->rowWidget(3)->findChild<QWidget *>("receipt"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), list);
}

// A row is the list's item whichever way assistive technology reaches it, up from a control
// inside it or down from the list, whether its widget was made before the list showed or while
// it was on screen (scrolled into view, or filled in a later turn), with no assistive technology
// listening while it was made.
TEST(LongListRows, ARowIsTheListsItemUpFromItsControlsAndDownFromTheList)
{
    ASSERT_FALSE(QAccessible::isActive());
    QWidget window;
    applyTheme(&window, BrandThemeMaterialX::light());
    auto *layout = new QVBoxLayout(&window);
    LongList *list = longList(
        400,
        [](int row) -> QWidget * {
            auto *shown = new QWidget;
            auto *rowLayout = new QHBoxLayout(shown);
            rowLayout->addWidget(new QLabel(QStringLiteral("Claim %1").arg(row)));
            auto *receipt = new QToolButton;
            receipt->setObjectName(QStringLiteral("receipt"));
            receipt->setText(QStringLiteral("Receipt"));
            rowLayout->addWidget(receipt);
            return shown;
        },
        [](int row) { return QStringLiteral("Claim %1").arg(row); });
    layout->addWidget(list);
    window.resize(400, 600);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list);
    // Up from the row's button first, the way a screen reader comes when focus moves into it.
    const auto sameItemBothWays = [&](int row) {
        SCOPED_TRACE("row " + std::to_string(row));
        ASSERT_NE(list->rowWidget(row), nullptr);
        auto *receipt = list->rowWidget(row)->findChild<QWidget *>("receipt");
        QAccessibleInterface *up = QAccessible::queryAccessibleInterface(receipt)->parent();
        ASSERT_NE(up, nullptr);
        EXPECT_EQ(up->role(), QAccessible::ListItem);
        EXPECT_EQ(up->text(QAccessible::Name), QStringLiteral("Claim %1").arg(row));
        EXPECT_EQ(up->parent(), face);
        EXPECT_EQ(face->indexOfChild(up), row);
        EXPECT_EQ(face->child(row), up);
    };
    sameItemBothWays(0); // made before the list shows
    window.show();
    const int filled = 12; // made in a later turn, the list on screen
    for (int turn = 0; turn < 20 && !list->rowWidget(filled); ++turn)
        QApplication::processEvents();
    sameItemBothWays(filled);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    const int scrolled = list->indexAt(QPoint(10, 1)).row(); // made as it scrolled into view
    ASSERT_GT(scrolled, 100);
    sameItemBothWays(scrolled);
}

// A heading part reads as a heading, a row that shows nothing to read (a divider between a
// list's parts) as a separator, any other row as a list item.
TEST(LongListRows, HeadingsAreHeadingsAndADividerIsASeparator)
{
    QWidget window;
    applyTheme(&window, BrandThemeMaterialX::light());
    auto *layout = new QVBoxLayout(&window);
    LongList *list = longList({LongList::headingPart([] { return heading(QStringLiteral("Mine"), "mine"); },
                                                     QStringLiteral("Mine")),
                               LongList::one([] { return plainLabel(QStringLiteral("Annual leave"), "row"); },
                                             QStringLiteral("Annual leave")),
                               LongList::one(divider)});
    layout->addWidget(list);
    window.show();
    QApplication::processEvents();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list);
    ASSERT_EQ(face->childCount(), 3);
    EXPECT_EQ(face->child(0)->role(), QAccessible::Heading);
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), "Mine");
    EXPECT_EQ(face->child(1)->role(), QAccessible::ListItem);
    EXPECT_EQ(face->child(1)->text(QAccessible::Name), "Annual leave");
    EXPECT_EQ(face->child(2)->role(), QAccessible::Separator);
}

} // namespace
} // namespace kuvra
