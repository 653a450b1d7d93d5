/*
 * Widget tests that build the small parts of the gate screens in a themed window and read the
 * result back from colours, geometry, named child widgets and rendered pixels. Each test hands its
 * new widgets to place, which shows them and runs the event loop, so that layout is done before
 * anything is measured. Expected colours come from the light theme kept in the fixture, so the
 * checks follow the theme instead of fixed values. The PIN pad is driven through its methods
 * alone, and the last test looks at the icon font, not at widgets.
 */
#include "support/screen_test_support.h"

#include "pos/presentation/pos_icons.h"
#include "pos/presentation/widgets/pin_pad.h"
#include "pos/presentation/widgets/pos_callout.h"
#include "pos/presentation/widgets/pos_gate_header.h"
#include "pos/presentation/widgets/pos_gate_scaffold.h"
#include "pos/presentation/widgets/pos_glyph.h"
#include "pos/presentation/widgets/pos_info_tile.h"
#include "pos/presentation/widgets/pos_summary_row.h"

#include "theme/material/app_fonts.h"
#include "theme/material/brand.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdlib>

namespace kuvra::testing {
namespace {

// The window owns whatever is placed in it, so tests may keep the raw pointers until the fixture
// goes. Google Test builds a new fixture for each test, so no widget carries over to the next.
class GateComponents : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = themedWindow(QSize(600, 500));
        auto *layout = new QVBoxLayout(window.get());
        // Keeps the widgets at their preferred height at the top, instead of sharing out the spare
        // height of the window among them.
        layout->setAlignment(Qt::AlignTop);
        // A borrowed pointer: the layout was given the window as its parent and is deleted with
        // it.
        column = layout;
    }

    // Puts w in the window, shown.
    template<typename W>
    W *place(W *w)
    {
        // Adding to the layout makes the window the parent of w, which is why callers can pass a
        // bare new without deleting it.
        column->addWidget(w);
        window->show();
        // Layouts settle through posted events. Without this, widths, positions and pixels would
        // be read before the widgets have their final geometry.
        QCoreApplication::processEvents();
        return w;
    }

    // The source of the expected colours; the comparisons hold only while the window uses this
    // same theme.
    const AppTheme theme = BrandThemeMaterialX::light();
    std::unique_ptr<QWidget> window;
    QVBoxLayout *column = nullptr;
};

// Sums the differences of the three channels, from 0 for equal colours to 765 for black against
// white; alpha is left out. For example (200, 100, 50) and (203, 98, 50) are 3 + 2 + 0 = 5 apart.
int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Runs the four tones through the same checks, then an unlisted tone, then the three ways of
// giving a label and an action.
TEST_F(GateComponents, CalloutTakesItsToneColoursAndShowsAButtonOnlyWithLabelAndAction)
{
    struct Case {
        StatusTone tone;
        QColor color;
    };
    for (const Case &c : {Case{StatusTone::danger, theme.scheme.error}, Case{StatusTone::warning, theme.tokens.warning},
                          Case{StatusTone::success, theme.tokens.success}, Case{StatusTone::info, theme.tokens.info}}) {
        // Only tone and title are given, so the icon and message checks below see the defaults.
        auto *callout = place(new PosCallout({.tone = c.tone, .title = "Judul"}));
        EXPECT_EQ(callout->toneColor(), c.color);
        const QColor tint = theme.colors.tintOf(c.color);
        // Halfway across and four pixels above the bottom edge, a spot that has to show the bare
        // fill for an exact match to hold.
        EXPECT_EQ(pixelOf(callout, QPoint(callout->width() / 2, callout->height() - 4)), tint);
        const QColor border = pixelOf(callout, QPoint(callout->width() / 2, 0));
        // A channel of 200 over a tint of 240 blends to 0.35 * 200 + 0.65 * 240 = 226. The limit
        // of 6 over three channels leaves room for rounding, about two steps each.
        EXPECT_LE(distance(border, blendOver(c.color, 0.35, tint)), 6)
            << "the border is the tone at 35 % over the tint";
        // The default icon is the same for every tone in the list; only its colour changes.
        EXPECT_EQ(callout->findChild<PosGlyph *>("callout-icon")->icon(), icons::infoOutline);
        EXPECT_EQ(callout->findChild<PosGlyph *>("callout-icon")->color(), c.color);
        // An absent message means no widget at all, not an empty one that would still take up
        // spacing.
        EXPECT_EQ(callout->findChild<QWidget *>("callout-message"), nullptr);
        // Deleting the callout also takes it out of the layout, so the next tone starts with an
        // empty column.
        delete callout;
    }
    // This callout is a temporary outside the window, gone at the end of the statement, so
    // toneColor has to answer without being shown.
    EXPECT_EQ(PosCallout({.tone = StatusTone(9), .title = "?"}).toneColor(), theme.scheme.onSurfaceVariant)
        << "any other tone is muted";

    // Both actions add to this one counter, captured by reference, so it has to outlive the
    // callouts' clicks.
    int pressed = 0;
    auto *labelOnly = place(new PosCallout({.tone = StatusTone::info, .title = "t", .actionLabel = "Coba Lagi"}));
    auto *actionOnly = place(new PosCallout({.tone = StatusTone::info, .title = "t", .onAction = [&] { ++pressed; }}));
    auto *both = place(new PosCallout(
        {.tone = StatusTone::info, .title = "t", .message = "m", .actionLabel = "Coba Lagi", .onAction = [&] { ++pressed; }}));
    // A label without an action would give a dead button, and an action without a label a blank
    // one; neither is built.
    EXPECT_EQ(labelOnly->actionButton(), nullptr);
    EXPECT_EQ(actionOnly->actionButton(), nullptr);
    ASSERT_NE(both->actionButton(), nullptr);
    EXPECT_EQ(both->actionButton()->variant(), AppButtonVariant::tint);
    EXPECT_EQ(both->actionButton()->buttonSize(), AppButtonSize::small);
    EXPECT_GT(both->actionButton()->x(), both->width() / 2) << "at the right";
    clickOn(both, "callout-action");
    EXPECT_EQ(pressed, 1);
}

// Emphasis raises the value from weight 600 to 800 and the label from 500 to 700, and moves the
// label from the muted colour to the text colour. The colour of the value changes only through
// valueColor.
TEST_F(GateComponents, SummaryRowShowsTheValueInTheTextColourUnlessGivenOne)
{
    auto *plain = place(new PosSummaryRow({.label = "Subtotal", .value = "Rp28.500"}));
    auto *emphasised = place(new PosSummaryRow({.label = "Total", .value = "Rp30.053", .emphasised = true, .fontSize = 15}));
    // valueColor is a function of the theme, not a fixed colour, so the row looks the colour up in
    // the theme it is shown in.
    auto *coloured = place(new PosSummaryRow({.label = "Selisih",
                                              .value = "+Rp25.000",
                                              .icon = pos_icons::checkCircle,
                                              .valueColor = [](const AppTheme &t) { return t.tokens.info; }}));
    EXPECT_EQ(plain->valueText()->style().color, theme.scheme.onSurface);
    EXPECT_EQ(plain->valueText()->style().weight, 600);
    EXPECT_EQ(plain->labelText()->style().color, theme.scheme.onSurfaceVariant);
    EXPECT_EQ(plain->labelText()->style().weight, 500);
    EXPECT_EQ(emphasised->valueText()->style().color, theme.scheme.onSurface);
    EXPECT_EQ(emphasised->valueText()->style().weight, 800);
    EXPECT_EQ(emphasised->labelText()->style().color, theme.scheme.onSurface);
    EXPECT_EQ(emphasised->labelText()->style().weight, 700);
    EXPECT_EQ(emphasised->valueText()->style().size, 15);
    EXPECT_EQ(coloured->valueText()->style().color, theme.tokens.info);
    EXPECT_NE(coloured->findChild<PosGlyph *>("summary-icon"), nullptr);
    EXPECT_EQ(plain->findChild<PosGlyph *>("summary-icon"), nullptr);
    // QRect::right() is left + width - 1, so in a row 300 pixels wide the last column is 299.
    EXPECT_EQ(plain->valueText()->geometry().right(), plain->width() - 1) << "the value ends at the right";
}

// Compares a header with the default accent to one that has its own accent and a trailing widget.
TEST_F(GateComponents, HeaderTintsItsSquareWithTheAccentAndRulesALineUnderTheBand)
{
    // Created without a parent; the header it is passed to adopts it, as the parent check below
    // shows, and so the window frees it in the end.
    auto *trailing = new AppButton("x", [] {});
    auto *header = place(new PosGateHeader({.icon = pos_icons::lock, .title = "Masukkan PIN", .subtitle = "Kasir Depan · "}));
    auto *warning = place(new PosGateHeader({.icon = pos_icons::hourglass,
                                             .title = "Menunggu",
                                             .subtitle = "s",
                                             .accent = [](const AppTheme &t) { return t.tokens.warning; },
                                             .trailing = trailing}));
    EXPECT_EQ(header->accent(), theme.scheme.primary) << "the primary colour by default";
    auto *square = header->findChild<QWidget *>("header-icon");
    EXPECT_EQ(square->size(), QSize(40, 40));
    // The point (20, 3) is centred near the top of the 40 by 40 square, inside its edge and above
    // the glyph, so it shows the tint alone.
    EXPECT_EQ(pixelOf(square, QPoint(20, 3)), theme.colors.tintOf(theme.scheme.primary));
    EXPECT_EQ(pixelOf(warning->findChild<QWidget *>("header-icon"), QPoint(20, 3)), theme.colors.tintOf(theme.tokens.warning));
    // height() - 1 is the lowest pixel row, where the line is drawn.
    EXPECT_EQ(pixelOf(header, QPoint(header->width() / 2, header->height() - 1)), theme.scheme.outline);
    // The separator and space at the end survive: the subtitle is shown as given, not trimmed.
    EXPECT_EQ(textOf(header, "header-subtitle"), "Kasir Depan · ");
    EXPECT_EQ(trailing->parentWidget(), warning);
    EXPECT_GT(trailing->geometry().left(), warning->findChild<QWidget *>("header-title")->geometry().left());
}

TEST_F(GateComponents, InfoTileCaptionsItsValueWithAnOptionalDetail)
{
    auto *tile = place(new PosInfoTile({.label = "Kasir", .icon = pos_icons::person, .value = "Ani", .detail = "Kasir"}));
    auto *bare = place(new PosInfoTile({.label = "Terminal", .icon = pos_icons::lock, .value = "Kasir Depan"}));
    EXPECT_EQ(textOf(tile, "tile-label"), "Kasir");
    EXPECT_EQ(tile->value(), "Ani");
    EXPECT_EQ(textOf(tile, "tile-detail"), "Kasir");
    // As with the callout's message, a detail that is not given creates no widget.
    EXPECT_EQ(bare->findChild<QWidget *>("tile-detail"), nullptr);
    // geometry() is relative to the parent, so the comparison means something only when the label
    // and the box share one.
    EXPECT_LT(tile->findChild<QWidget *>("tile-label")->geometry().bottom(),
              tile->findChild<QWidget *>("tile-box")->geometry().top())
        << "the caption sits above the box";
}

// Uses one scaffold at two window sizes: wide and short for the width limit and scrolling, then
// narrow and tall for the opposite.
TEST_F(GateComponents, ScaffoldCentresACardNoWiderThanItsMaximumThatScrollsWhenShort)
{
    auto *content = new QWidget;
    // Taller than the 500 pixel window and shorter than the 900 pixel one, so the same content
    // scrolls in the first size and fits in the second.
    content->setMinimumHeight(700);
    auto *scaffold = place(new PosGateScaffold({.child = content, .maxWidth = 460}));
    window->resize(900, 500);
    // The resize reaches the nested layouts and the scroll range only once the event loop has run.
    QCoreApplication::processEvents();
    QWidget *card = scaffold->card();
    EXPECT_EQ(content->width(), 460);
    auto *scroll = scaffold->findChild<QScrollArea *>("gate-scroll");
    // The margins are measured in the viewport, which excludes the scroll bar. If 425 pixels are
    // left over they split into 212 and 213, hence the tolerance of 1.
    const int left = card->mapTo(scroll->viewport(), QPoint(0, 0)).x();
    EXPECT_NEAR(left, scroll->viewport()->width() - left - card->width(), 1) << "centred beside the scroll bar";
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the short window scrolls";
    EXPECT_EQ(pixelOf(scaffold, QPoint(2, 2)), theme.scheme.surfaceContainerLow);
    EXPECT_EQ(pixelOf(content, QPoint(content->width() / 2, 20)), theme.scheme.surface);

    window->resize(400, 900);
    QCoreApplication::processEvents();
    EXPECT_LT(content->width(), 400) << "narrower windows narrow the card";
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
}

// Traces one pad through errors, disabling and completion; each step relies on the digits left by
// the one before.
TEST_F(GateComponents, PinPadClearsItsDigitsOnANewErrorTextOnly)
{
    QStringList completed;
    auto *pad = place(new PinPad({.length = 4, .onCompleted = [&](const QString &pin) { completed << pin; }, .deleteLabel = "Hapus"}));
    pad->appendDigit('1');
    pad->appendDigit('2');
    // A null text is no error, so the two digits stay.
    pad->setErrorText(QString());
    EXPECT_EQ(pad->enteredCount(), 2);
    pad->setErrorText("PIN salah. Silakan coba lagi.");
    EXPECT_EQ(pad->enteredCount(), 0);
    pad->appendDigit('3');
    // Only a change of text clears the digits. Setting the same message again, as a rebuild of the
    // screen might, must not wipe what has been typed since.
    pad->setErrorText("PIN salah. Silakan coba lagi.");
    EXPECT_EQ(pad->enteredCount(), 1) << "the same text again keeps the digits";
    // A disabled pad ignores deleting as well as typing, so the 3 is still there afterwards.
    pad->setInputEnabled(false);
    pad->appendDigit('4');
    pad->deleteDigit();
    EXPECT_EQ(pad->enteredCount(), 1);
    pad->setInputEnabled(true);
    // The pad already holds 3, so 4, 5 and 6 complete 3456 and the 7 finds it full. One list entry
    // also proves that the callback ran once.
    for (const char digit : {'4', '5', '6', '7'})
        pad->appendDigit(QChar(digit));
    EXPECT_EQ(completed, QStringList{"3456"}) << "handed over at the fourth digit; the fifth is dropped";
}

TEST_F(GateComponents, TheScreensGlyphsAreInTheIconFont)
{
    // Fatal on purpose: without the registered font the metrics would describe a substitute, and
    // the checks below would say nothing about the icons.
    ASSERT_TRUE(registerAppFonts().materialIcons);
    const QFontMetrics metrics(iconFont(24));
    // A failure prints the code point in hexadecimal; the cast to int is there because a char16_t
    // does not stream as a number.
    for (const char16_t glyph : {pos_icons::cloudSync, pos_icons::questionMark, pos_icons::checkCircle, pos_icons::hourglass,
                                 pos_icons::pauseCircle, pos_icons::block, pos_icons::linkOff, pos_icons::wifiOff,
                                 pos_icons::lock, pos_icons::errorOutline, pos_icons::person, pos_icons::personOff,
                                 pos_icons::backspace})
        EXPECT_TRUE(metrics.inFont(QChar(glyph))) << std::hex << int(glyph);
}

} // namespace
} // namespace kuvra::testing
