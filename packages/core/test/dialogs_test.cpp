/*
 * Checks that a dialog or a sheet can be awaited as a task that ends with its result. Each test
 * queues the closing action on a zero timer before it starts to wait, so the action runs only once
 * the event loop turns inside runTask. Accepting or closing with a value gives that result, while
 * destruction, Escape or a click outside the content gives the empty one.
 */
#include "core/dialogs/await_dialog.h"
#include "core/dialogs/modal_sheet.h"

#include "support/run_task.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kuvra {
namespace {

TEST(AwaitDialog, CompletesWithTheResultWithoutANestedLoop)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto *dialog = new QDialog(&window);
    // Nothing in the test shows the dialog, so finding it visible proves that awaiting it did.
    QTimer::singleShot(0, dialog, [dialog] {
        EXPECT_TRUE(dialog->isVisible());
        dialog->accept();
    });
    EXPECT_EQ(testing::runTask(awaitDialog(dialog)), QDialog::Accepted);
}

TEST(AwaitDialog, ADialogDestroyedFirstCountsAsRejected)
{
    QWidget window;
    window.show();
    QPointer<QDialog> dialog = new QDialog(&window);
    // The window is the timer's context because the dialog is what gets deleted; the QPointer copy
    // turns null with it.
    QTimer::singleShot(0, &window, [dialog] { delete dialog.data(); });
    EXPECT_EQ(testing::runTask(awaitDialog(dialog)), QDialog::Rejected);
}

TEST(ModalSheet, FollowsItsContentAsItGrows)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *body = new QWidget;
    body->setMinimumHeight(60);
    layout->addWidget(body);
    auto *sheet = new ModalSheet(&window, content, QColor(0, 0, 0, 138));
    const int before = content->height();
    body->setMinimumHeight(100);
    // The minimum height rises from 60 to 100, hence 40 more. Layouts catch up through posted
    // events, so the test has to spin.
    ASSERT_TRUE(testing::spinUntil([&] { return content->height() == before + 40; }));
    // QRect counts its bottom edge inclusively: in a window 300 high the last row is 299.
    EXPECT_EQ(content->geometry().bottom(), window.height() - 1);
    sheet->dismiss();
}

TEST(ModalSheet, ClosesWithAValueOrWithNothing)
{
    QWidget window;
    window.resize(400, 600);
    window.show();

    auto *content = new QLabel(QStringLiteral("Pick"));
    content->setMinimumHeight(120);
    auto *sheet = new ModalSheet(&window, content, QColor(0, 0, 0, 138), 0.75);
    EXPECT_EQ(sheet->geometry(), window.rect());
    EXPECT_EQ(content->geometry().bottom(), window.rect().bottom());
    QTimer::singleShot(0, sheet, [sheet] { sheet->close(QStringLiteral("cash")); });
    const auto picked = testing::runTask(awaitSheet(sheet));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->toString(), QStringLiteral("cash"));

    auto *escaped = new ModalSheet(&window, new QLabel(QStringLiteral("Pick")), QColor(0, 0, 0, 138));
    QTimer::singleShot(0, escaped, [escaped] { QTest::keyClick(escaped, Qt::Key_Escape); });
    EXPECT_FALSE(testing::runTask(awaitSheet(escaped)).has_value());

    auto *tapped = new ModalSheet(&window, new QLabel(QStringLiteral("Pick")), QColor(0, 0, 0, 138));
    // The label lies along the bottom of a window 600 high, so this point hits the sheet above it.
    QTimer::singleShot(0, tapped, [tapped] { QTest::mouseClick(tapped, Qt::LeftButton, {}, QPoint(10, 10)); });
    EXPECT_FALSE(testing::runTask(awaitSheet(tapped)).has_value());
}

} // namespace
} // namespace kuvra
