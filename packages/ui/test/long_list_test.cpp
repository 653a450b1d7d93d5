#include "ui/section/long_list.h"
#include "ui/section/section_list.h"

#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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

TEST_F(LongLists, EnterActivatesTheCurrentRowLikeATap)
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        tapped.clear();
        list->setCurrentIndex(list->model()->index(c.row, 0));
        QApplication::processEvents();
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(tapped, c.tapped);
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

} // namespace
} // namespace kuvra
