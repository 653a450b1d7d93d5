/*
 * Opens bottom sheets over the themed host and checks where they sit, what they paint and what
 * their task ends with. The tests start a sheet with showAppBottomSheet, close it by a key,
 * dismiss() or closeAppBottomSheet, and run the task after that. The task gives an optional, which
 * is empty when the sheet went without a value. SetUp activates the window first, because the
 * focus and key checks go through the application's focus widget.
 */
#include "themed_host.h"

#include "ui/atoms/app_button.h"
#include "ui/organisms/app_bottom_sheet.h"

#include "core/dialogs/modal_sheet.h"

#include "support/run_task.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace kuvra {
namespace {

class AppBottomSheets : public testing::ThemedHost {
protected:
    void SetUp() override
    {
        ThemedHost::SetUp();
        host->show();
        QApplication::setActiveWindow(host.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
};

TEST_P(AppBottomSheets, CompletesWithTheValueItClosesWithOrNothing)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *choice = new AppButton(QStringLiteral("Print receipt"), [] {}, AppButtonVariant::secondary);
    // Set after construction because the handler captures the button's own pointer, which has no
    // value until the constructor has returned.
    choice->setOnPressed([choice] { closeAppBottomSheet(choice, QStringLiteral("print")); });
    layout->addWidget(choice);
    auto task = showAppBottomSheet(host.get(), QStringLiteral("Receipt"), content);
    auto *sheet = host->findChild<ModalSheet *>(QStringLiteral("modalSheet"));
    ASSERT_NE(sheet, nullptr);

    // The title over the child, which spans the sheet less 20 either side.
    auto *title = sheet->findChild<QWidget *>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->accessibleName(), QStringLiteral("Receipt"));
    // Mapped into the sheet's content, so the figures do not depend on where the sheet lies in the
    // window.
    const QPoint titleAt = title->mapTo(sheet->content(), QPoint(0, 0));
    EXPECT_EQ(titleAt, QPoint(20, 48 + 4)); // below the drag handle's band
    const QRect child = QRect(content->mapTo(sheet->content(), QPoint(0, 0)), content->size());
    EXPECT_EQ(child.left(), 20);
    EXPECT_EQ(child.width(), sheet->content()->width() - 40);
    EXPECT_EQ(child.top(), titleAt.y() + title->height() + 8);
    // QRect::bottom() is the last row inside, hence the 1: a child at 100 with height 44 ends on
    // row 143, and the sheet would be 143 + 1 + 20 = 164 high.
    EXPECT_EQ(sheet->content()->height(), child.bottom() + 1 + 20);
    EXPECT_EQ(QApplication::focusWidget(), choice);

    const QImage face = testing::grabOf(sheet->content());
    EXPECT_EQ(face.pixelColor(face.width() / 2, 30), theme.components.bottomSheet.background);
    EXPECT_NE(face.pixelColor(1, 1), theme.components.bottomSheet.background); // rounded top corner

    QTest::keyClick(choice, Qt::Key_Return);
    const auto value = testing::runTask(std::move(task));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toString(), QStringLiteral("print"));

    // The content has nothing to press, so Escape is what ends this sheet, and the task must
    // finish without a value.
    auto dismissed = showAppBottomSheet(host.get(), QStringLiteral("Receipt"), new QWidget);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(testing::runTask(std::move(dismissed)).has_value());
}

TEST_P(AppBottomSheets, TallContentMayFillTheWindowAndScrolls)
{
    auto *tall = new QWidget;
    tall->setMinimumHeight(2000);
    auto task = showAppBottomSheet(host.get(), QStringLiteral("Everything"), tall);
    auto *sheet = host->findChild<ModalSheet *>(QStringLiteral("modalSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->content()->geometry(), host->rect());
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5)); // the sheet covers everything: no scrim left
    sheet->dismiss();
    EXPECT_FALSE(testing::runTask(std::move(task)).has_value());
}

TEST_P(AppBottomSheets, GrowsWithItsContentAfterOpening)
{
    auto *content = new QWidget;
    content->setMinimumHeight(40);
    auto task = showAppBottomSheet(host.get(), QStringLiteral("Discount"), content);
    auto *sheet = host->findChild<ModalSheet *>(QStringLiteral("modalSheet"));
    ASSERT_NE(sheet, nullptr);
    // Wait until the first layout has settled, or the height taken as the base could be one from
    // before it.
    ASSERT_TRUE(testing::spinUntil([&] { return content->height() == 40; }));
    const int before = sheet->content()->height();
    content->setMinimumHeight(90);
    ASSERT_TRUE(testing::spinUntil([&] { return sheet->content()->height() == before + 50; }));
    EXPECT_EQ(content->height(), 90) << "all of it shows, no scrolling";
    // The last row stays on the window's lower edge, so the extra 50 pixels were gained upwards.
    EXPECT_EQ(sheet->content()->geometry().bottom(), host->height() - 1);
    sheet->dismiss();
    EXPECT_FALSE(testing::runTask(std::move(task)).has_value());
}

KUVRA_BOTH_THEMES(AppBottomSheets);

} // namespace
} // namespace kuvra
