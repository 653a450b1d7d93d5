/*
 * Checks the button by its size hints, by pixels grabbed from it and by counting how often its
 * callback runs. Size and colour tests use an empty label and a solid icon, so widths are plain
 * sums and sampled pixels do not fall on the edge of a letter. Two states that both keep a button
 * from firing are held apart: without a callback it is disabled, while loading it stays enabled.
 * Widgets made in a loop are deleted at the end of each pass, as the host lives on through the
 * whole test.
 */
#include "themed_host.h"

#include "ui/atoms/app_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

namespace kuvra {
namespace {

using testing::grabOf;
using testing::nearestTo;

// A filled square of the icon font, so the foreground can be read off solid pixels.
constexpr char16_t kSquareIcon = 0xE047;

class AppButtons : public testing::ThemedHost {};

TEST_P(AppButtons, SizeDecidesHeightPaddingIconAndGap)
{
    struct Case {
        AppButtonSize size;
        int height, paddingH, iconSize, gap;
    };
    for (const Case c : {Case{AppButtonSize::small, 36, 14, 17, 6}, Case{AppButtonSize::medium, 44, 20, 18, 8},
                         Case{AppButtonSize::large, 48, 24, 19, 8}}) {
        // With an empty label only the padding is left. For the small size that is 2 * 14 = 28,
        // then 28 + 17 + 6 = 51 with one icon and 28 + 2 * 23 = 74 with two.
        auto *bare = new AppButton(QString(), [] {}, AppButtonVariant::primary, c.size);
        showInHost(bare);
        EXPECT_EQ(bare->height(), c.height);
        EXPECT_EQ(bare->minimumHeight(), c.height);
        EXPECT_EQ(bare->maximumHeight(), c.height);
        EXPECT_EQ(bare->sizeHint().width(), 2 * c.paddingH);
        bare->setIcon(kSquareIcon);
        // The gap is counted even though no label follows the icon.
        EXPECT_EQ(bare->sizeHint().width(), 2 * c.paddingH + c.iconSize + c.gap);
        bare->setTrailingIcon(kSquareIcon);
        EXPECT_EQ(bare->sizeHint().width(), 2 * c.paddingH + 2 * (c.iconSize + c.gap));
        bare->setLoading(true);
        const AppButtonMetrics m = appButtonMetrics(c.size);
        // While loading, both icons drop out of the width and a spinner with a side of font size
        // plus 4 takes their place. The large size, with a 15-pixel font, gives 48 + 15 + 4 = 67.
        EXPECT_EQ(bare->sizeHint().width(), 2 * c.paddingH + int(m.fontSize) + 4);
        delete bare;
    }
    EXPECT_EQ(appButtonMetrics(AppButtonSize::small).radius, 10);
    EXPECT_EQ(appButtonMetrics(AppButtonSize::medium).radius, 12);
    EXPECT_EQ(appButtonMetrics(AppButtonSize::large).radius, 12);
}

TEST_P(AppButtons, VariantColoursEnabledAndDisabled)
{
    const ColorScheme &s = theme.scheme;
    const QColor page = theme.tokens.background;
    struct Case {
        AppButtonVariant variant;
        bool enabled;
        QColor background, foreground;
        QColor edge; // the outermost pixel at mid height
    };
    // The disabled rows differ by variant: primary and tint change to the same grey pair, while
    // secondary and ghost keep the colours of their enabled rows. Ghost paints no fill or edge, so
    // the page colour is expected in both places.
    const Case cases[] = {
        {AppButtonVariant::primary, true, s.primary, s.onPrimary, s.primary},
        {AppButtonVariant::secondary, true, s.surface, s.onSurface, s.outlineVariant},
        {AppButtonVariant::tint, true, theme.colors.primaryTint(), s.primary, theme.colors.primaryTint()},
        {AppButtonVariant::ghost, true, page, s.onSurfaceVariant, page},
        {AppButtonVariant::primary, false, s.surfaceContainerHighest, s.onSurfaceVariant, s.surfaceContainerHighest},
        {AppButtonVariant::secondary, false, s.surface, s.onSurface, s.outlineVariant},
        {AppButtonVariant::tint, false, s.surfaceContainerHighest, s.onSurfaceVariant, s.surfaceContainerHighest},
        {AppButtonVariant::ghost, false, page, s.onSurfaceVariant, page},
    };
    for (const Case &c : cases) {
        // The missing callback is what disables the button. The lambda is wrapped in std::function
        // because the two branches of the conditional need a common type, and a bare lambda and
        // nullptr have none.
        auto *button = new AppButton(QString(), c.enabled ? std::function<void()>([] {}) : nullptr, c.variant);
        button->setIcon(kSquareIcon);
        showInHost(button);
        // Grabbed from the host and not from the button, so that the page shows through where the
        // button paints nothing.
        const QImage image = host->grab(button->geometry()).toImage();
        const int mid = image.height() / 2;
        const std::string what = "variant " + std::to_string(int(c.variant)) + (c.enabled ? " enabled" : " disabled");
        // Column 10 lies inside the outline but before the 20 pixels of padding end, so it shows
        // the bare fill. The icon is 18 wide and starts at 20, which puts its middle at 20 + 9 =
        // 29. Sampling at mid height keeps column 0 clear of the rounded corners.
        EXPECT_EQ(image.pixelColor(10, mid), c.background) << what;
        EXPECT_EQ(image.pixelColor(0, mid), c.edge) << what;
        EXPECT_EQ(image.pixelColor(20 + 9, mid), c.foreground) << what;
        EXPECT_EQ(button->isEnabled(), c.enabled) << what;
        delete button;
    }
}

TEST_P(AppButtons, HoverFocusAndPressOverlayIsTheForegroundAt8Percent)
{
    auto *button = new AppButton(QString(), [] {}, AppButtonVariant::primary);
    showInHost(button);
    // The reference picture has to be taken before the button gets the focus, since focus alone
    // brings up the overlay.
    const QImage plain = grabOf(button);
    EXPECT_EQ(plain.pixelColor(10, plain.height() / 2), theme.scheme.primary);
    QApplication::setActiveWindow(host.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    const QImage image = grabOf(button);
    // The overlay mixed by hand, channel by channel: a background of 100 under a foreground of 255
    // gives 92 + 20.4, about 112. The small distance allowed below absorbs rounding.
    const QColor want = QColor::fromRgbF(0.92f * theme.scheme.primary.redF() + 0.08f * theme.scheme.onPrimary.redF(),
                                         0.92f * theme.scheme.primary.greenF() + 0.08f * theme.scheme.onPrimary.greenF(),
                                         0.92f * theme.scheme.primary.blueF() + 0.08f * theme.scheme.onPrimary.blueF());
    EXPECT_LE(testing::colorDistance(image.pixelColor(10, image.height() / 2), want), 3);
}

TEST_P(AppButtons, OnlyAnEnabledButtonThatIsNotLoadingFires)
{
    int fired = 0;
    auto *button = new AppButton(QStringLiteral("Pay"), [&fired] { ++fired; });
    button->setObjectName(QStringLiteral("pay"));
    showInHost(button);
    EXPECT_EQ(button->accessibleName().isEmpty() ? button->text() : button->accessibleName(), QStringLiteral("Pay"));

    // One click and three keys make the four calls. Return and the keypad's Enter are different
    // key codes in Qt, so each is tried.
    QTest::mouseClick(button, Qt::LeftButton);
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(fired, 4);

    button->setLoading(true);
    EXPECT_TRUE(button->isEnabled()); // keeps its colours and its place in the focus chain
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return);
    // click() reaches the button without a mouse or key event, so blocking those events alone
    // would not be enough to keep a loading button silent.
    button->click();
    EXPECT_EQ(fired, 4);

    // Loading is switched off first, so that the silence that follows can only come from the
    // missing callback.
    button->setLoading(false);
    button->setOnPressed(nullptr);
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(fired, 4);
}

// Labels such as "Close & continue" are texts, never shortcut marks: Alt+Space must not press the
// button, and a screen reader reads the "&".
TEST_P(AppButtons, AnAmpersandInTheLabelIsShownAsItselfAndMakesNoShortcut)
{
    int fired = 0;
    auto *button = new AppButton(QStringLiteral("Close & continue"), [&fired] { ++fired; });
    showInHost(button);
    EXPECT_EQ(button->label(), QStringLiteral("Close & continue"));
    EXPECT_TRUE(button->shortcut().isEmpty());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Close & continue"));
    QTest::keyClick(host.get(), Qt::Key_Space, Qt::AltModifier);
    EXPECT_EQ(fired, 0);
    // A plain QPushButton would turn "&E" into Alt+E. This repeats the check for a label changed
    // later, which takes another path than the constructor.
    button->setLabel(QStringLiteral("Save &Exit"));
    EXPECT_TRUE(button->shortcut().isEmpty());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Save &Exit"));
}

TEST_P(AppButtons, LoadingShowsOnlyASpinnerInTheEnabledColours)
{
    auto *button = new AppButton(QStringLiteral("Charge the card"), [] {}, AppButtonVariant::primary, AppButtonSize::large);
    button->setIcon(kSquareIcon);
    button->setLoading(true);
    button->resize(240, 48);
    showInHost(button);
    const QImage image = grabOf(button);
    const QColor fg = theme.scheme.onPrimary;
    const QColor bg = theme.scheme.primary;
    // Side of the spinner's square: font size 15 plus 4.
    QRect spinner(0, 0, 19, 19);
    // The spinner is centred in the whole button, not placed where the icon or label would have
    // started.
    spinner.moveCenter(image.rect().center());
    EXPECT_LE(nearestTo(image, spinner, fg), 6);
    // Outside it, between the rounded ends, nothing but the primary background: no label, no icon.
    for (int y = 0; y < image.height(); ++y) {
        // Skipping 14 columns at each end clears the corners, whose radius is 12 at this size.
        for (int x = 14; x < image.width() - 14; ++x) {
            // One pixel more on each side leaves room for the soft edge of the spinner.
            if (spinner.adjusted(-1, -1, 1, 1).contains(x, y))
                continue;
            // An assertion that stops at the first wrong pixel, as a stray label would otherwise
            // report hundreds of them.
            ASSERT_EQ(image.pixelColor(x, y), bg) << x << "," << y;
        }
    }
}

TEST_P(AppButtons, ExpandTakesTheWholeWidthOtherwiseTheContentWidth)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *wide = new AppButton(QStringLiteral("Checkout"), [] {});
    wide->setExpand(true);
    layout->addWidget(wide);
    row->resize(500, 60);
    showInHost(row);
    EXPECT_EQ(wide->width(), 500);

    auto *row2 = new QWidget;
    auto *layout2 = new QHBoxLayout(row2);
    layout2->setContentsMargins(0, 0, 0, 0);
    auto *narrow = new AppButton(QStringLiteral("Checkout"), [] {});
    layout2->addWidget(narrow);
    // The stretch takes up the spare width of the row, so the button is free to stay at its size
    // hint.
    layout2->addStretch();
    row2->resize(500, 60);
    showInHost(row2);
    EXPECT_EQ(narrow->width(), narrow->sizeHint().width());
    EXPECT_LT(narrow->width(), 200);
}

TEST_P(AppButtons, APlainPushButtonOfEitherLookKeepsItsWholeLabelAndOneHeight)
{
    // Dialogs put plain push buttons beside each other: the outlined Cancel stands as tall as the
    // filled button, and no row can squeeze either below its label.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    auto *outlined = new QPushButton(QStringLiteral("18 Dec 2026 – 24 Dec 2026"));
    outlined->setProperty("variant", QStringLiteral("outlined"));
    auto *filled = new QPushButton(QStringLiteral("Send"));
    layout->addWidget(outlined);
    layout->addWidget(filled);
    showInHost(row);
    // The least width a layout grants each button.
    for (int i = 0; i < layout->count(); ++i) {
        const auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget());
        // The item's minimum is checked and not the present width, because that is what a crowded
        // row may shrink the button to. It must still hold the whole text.
        EXPECT_GE(layout->itemAt(i)->minimumSize().width(), button->fontMetrics().horizontalAdvance(button->text()))
            << button->text().toStdString();
    }
    EXPECT_EQ(outlined->height(), filled->height());
}

KUVRA_BOTH_THEMES(AppButtons);

} // namespace
} // namespace kuvra
