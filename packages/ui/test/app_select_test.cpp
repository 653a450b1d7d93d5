/*
 * Drives a select through its field and the sheet it opens. A click or Space on the field opens
 * the sheet, whose rows are found by object name, option-0 onwards; picking a row runs the
 * callback, which appends to picked, while Escape or a click beside the sheet closes it with
 * picked left empty. Picking leaves the field's own value as it was, so the tests read the outcome
 * from picked. Sizes are checked on the widgets, colours on grabbed images.
 */
#include "themed_host.h"

#include "ui/atoms/tap_target.h"
#include "ui/molecules/app_select.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

namespace kuvra {
namespace {

using testing::grabOf;
using testing::nearestTo;

struct Method {
    QString id;
    QString name;
    // Compares id and name by value, which the checks on picked need because methods() builds a
    // new list on every call.
    bool operator==(const Method &other) const = default;
};

// The first three options have fixed names, and a higher count adds numbered ones: index 3 gets id
// "3" and the name "Method 3".
QList<Method> methods(int count = 3)
{
    const QStringList names{QStringLiteral("Cash"), QStringLiteral("Card"), QStringLiteral("QR payment")};
    QList<Method> out;
    for (int i = 0; i < count; ++i)
        out.append(Method{QString::number(i), i < names.size() ? names.at(i) : QStringLiteral("Method %1").arg(i)});
    return out;
}

class AppSelects : public testing::ThemedHost {
protected:
    AppSelect<Method> *make(std::optional<Method> value, QList<Method> options = methods())
    {
        auto *select = new AppSelect<Method>(
            std::move(value), std::move(options), [this](const Method &m) { picked.append(m); }, QStringLiteral("Payment"),
            [](const Method &m) { return m.name; }, QStringLiteral("Choose a method"));
        select->setObjectName(QStringLiteral("payment"));
        showInHost(select, 320);
        return select;
    }

    // Null when the click opened no sheet, so callers assert on the result before they use it. A
    // closed sheet is deleted later, so a test that looks at it after closing holds it in a
    // QPointer.
    ModalSheet *openSheet(AppSelect<Method> *select)
    {
        QTest::mouseClick(select->field(), Qt::LeftButton);
        return select->sheet();
    }

    QList<Method> picked;
};

TEST_P(AppSelects, FieldShowsTheValueOrThePlaceholderInTheMutedColour)
{
    const ColorScheme &s = theme.scheme;
    auto *empty = make(std::nullopt);
    auto *chosen = make(methods().at(1));
    EXPECT_TRUE(empty->showsPlaceholder());
    EXPECT_EQ(empty->shownText(), QStringLiteral("Choose a method"));
    EXPECT_EQ(chosen->shownText(), QStringLiteral("Card"));

    for (auto *select : {empty, chosen}) {
        TapTarget *field = select->field();
        // 12.5 * 16 / 12 is 16.67, rounded up to 17, so the field starts at y 23.
        EXPECT_EQ(field->y(), qCeil(12.5 * 16 / 12) + 6); // caption line, then 6 pixels
        EXPECT_EQ(field->height(), 12 + 20 + 12);
        const QImage image = grabOf(field);
        EXPECT_EQ(image.pixelColor(6, image.height() / 2), s.surfaceContainerHighest);
        // Only text pixels differ from the fill between the padding and the chevron.
        const QRect text = image.rect().adjusted(14, 12, -14 - 18 - 8, -12);
        if (select == empty) {
            EXPECT_LE(nearestTo(image, text, s.onSurfaceVariant), 24);
            // Anti-aliased text in onSurface could pass through the muted shade, so this also
            // rules out any pixel close to onSurface itself.
            EXPECT_GT(nearestTo(image, text, s.onSurface), 40);
        } else {
            EXPECT_LE(nearestTo(image, text, s.onSurface), 24);
        }
        // The chevron, muted, at the end.
        EXPECT_LE(nearestTo(image, QRect(image.width() - 14 - 18, 13, 18, 18), s.onSurfaceVariant), 30);
    }
}

TEST_P(AppSelects, PickingAnOptionReportsItAndClosesTheSheet)
{
    auto *select = make(methods().at(1));
    QPointer<ModalSheet> sheet = openSheet(select);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(select->sheet(), sheet.data());
    auto *title = sheet->findChild<QWidget *>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->accessibleName(), QStringLiteral("Payment"));

    // The chosen row is tinted with its text in primary; the others are not.
    auto *chosen = sheet->findChild<TapTarget *>(QStringLiteral("option-1"));
    auto *other = sheet->findChild<TapTarget *>(QStringLiteral("option-2"));
    ASSERT_TRUE(chosen && other);
    EXPECT_EQ(chosen->height(), 13 + 20 + 13);
    const QImage a = grabOf(chosen);
    const QImage b = grabOf(other);
    EXPECT_EQ(a.pixelColor(10, a.height() / 2), theme.colors.tintOf(theme.scheme.primary));
    EXPECT_EQ(b.pixelColor(10, b.height() / 2), theme.components.bottomSheet.background);
    EXPECT_LE(nearestTo(a, QRect(a.width() - 20 - 18, 14, 18, 18), theme.scheme.primary), 30); // the check
    EXPECT_GT(nearestTo(b, QRect(b.width() - 20 - 18, 14, 18, 18), theme.scheme.primary), 60);

    QTest::mouseClick(other, Qt::LeftButton);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.at(0), methods().at(2));
    QApplication::processEvents(); // the sheet goes on the next turn of the loop
    // Outside a running event loop, processEvents does not deliver deferred deletes, so they are
    // sent by hand; otherwise the QPointer would still be set below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(select->shownText(), QStringLiteral("Card")); // the screen sets the value, not the select
}

TEST_P(AppSelects, PickingTheChosenOptionStillReportsIt)
{
    auto *select = make(methods().at(0));
    ModalSheet *sheet = openSheet(select);
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->findChild<TapTarget *>(QStringLiteral("option-0")), Qt::LeftButton);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.at(0), methods().at(0));
}

TEST_P(AppSelects, DismissingChangesNothing)
{
    auto *select = make(std::nullopt);
    QPointer<ModalSheet> sheet = openSheet(select);
    ASSERT_TRUE(sheet);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.data(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    // The select forgets a closed sheet at once, though the object still exists, and so the next
    // click can open a second one.
    EXPECT_EQ(select->sheet(), nullptr);
    // Open again at once, while the closed sheet still waits to be deleted.
    QPointer<ModalSheet> again = openSheet(select);
    ASSERT_TRUE(again);
    EXPECT_NE(again.data(), sheet.data());
    EXPECT_TRUE(again->isVisible());
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(10, 10)); // on the scrim
    EXPECT_FALSE(again->isVisible());
    EXPECT_TRUE(picked.isEmpty());
}

TEST_P(AppSelects, KeyboardOpensPicksAndStaysInsideTheSheet)
{
    QApplication::setActiveWindow(host.get());
    auto *select = make(methods().at(0));
    // focusWidget() is null unless the window is active, so the focus checks below depend on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    select->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), select->field());
    QTest::keyClick(select->field(), Qt::Key_Space);
    ModalSheet *sheet = select->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("option-0")); // the chosen one
    // Three Tabs go round the three rows and back to option-0, and the fourth ends on option-1, so
    // that Return picks something other than the chosen option.
    for (const char *expected : {"option-1", "option-2", "option-0", "option-1"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(expected));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.at(0), methods().at(1));
}

TEST_P(AppSelects, ALongListStopsAtThreeQuartersOfTheWindowAndScrolls)
{
    host->resize(800, 600);
    auto *few = make(std::nullopt, methods(2));
    ModalSheet *small = openSheet(few);
    ASSERT_NE(small, nullptr);
    const int shortHeight = small->content()->height();
    EXPECT_LT(shortHeight, 600 * 3 / 4);
    small->dismiss();

    // At 46 pixels a row, 40 options need 1840 pixels, well over the limit of 600 * 3 / 4 = 450,
    // while two rows need 92 and fit.
    auto *many = make(std::nullopt, methods(40));
    ModalSheet *sheet = openSheet(many);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->content()->height(), host->height() * 3 / 4);
    EXPECT_EQ(sheet->content()->geometry().bottom(), host->rect().bottom());
    auto *scroll = sheet->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height());
}

KUVRA_BOTH_THEMES(AppSelects);

} // namespace
} // namespace kuvra
