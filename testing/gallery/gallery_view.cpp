/*
 * Builds the gallery window: a light and a dark column with the same content, each drawn from one
 * AppTheme. buildGallery registers the fonts and installs the style, then buildGalleryColumn fills
 * a column from the helpers above it and from buildGalleryControls. Theme values are read while
 * the widgets are being built, so a later change of theme would need a new column. Object names
 * start with the theme's name and a dash, which keeps the two columns apart when a test searches
 * the whole window.
 */
#include "gallery_view.h"

#include "gallery_controls.h"

#include "ui/molecules/app_snack_bar.h"
#include "ui/molecules/app_toast.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kuvra {
namespace {

// A painted square of one colour, so that its pixels are the colour exactly.
class Swatch final : public QWidget {
public:
    // The fixed size keeps the grid from stretching the square and puts its centre at (20, 14),
    // clear of the border.
    Swatch(const QColor &color, QWidget *parent) : QWidget(parent), color_(color) { setFixedSize(40, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), color_);
        // The border colour is looked up from the widget's theme at each paint, while the fill is
        // the copy taken at construction.
        painter.setPen(appThemeOf(this).tokens.border);
        // A one-pixel pen draws one pixel past the rectangle's right and bottom edges. Shrinking
        // 40 by 28 to 39 by 27 keeps the outline on columns 0 to 39 and rows 0 to 27, inside the
        // widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor color_;
};

QLabel *heading(const AppTheme &theme, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(theme.textTheme.titleMedium.font());
    return label;
}

// Lays the colours out two to a row, each as a swatch followed by its label. Both lists of a
// column use the same prefix, so a name may appear only once across the two, or findChild could
// return the wrong swatch.
QWidget *swatchGrid(const AppTheme &theme, const QList<std::pair<QString, QColor>> &colors, const QString &prefix,
                    QWidget *parent)
{
    auto *grid = new QWidget(parent);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(4);
    int i = 0;
    for (const auto &[name, color] : colors) {
        auto *swatch = new Swatch(color, grid);
        swatch->setObjectName(prefix + name);
        // HexRgb leaves out the alpha channel, so a translucent colour is labelled with its red,
        // green and blue alone.
        auto *label = new QLabel(name + QStringLiteral("  ") + color.name(QColor::HexRgb).toUpper(), grid);
        label->setFont(theme.textTheme.bodySmall.font());
        // Each entry takes two of the four grid columns. Entry 5 goes to row 2, with its swatch in
        // column 2 and its label in column 3.
        layout->addWidget(swatch, i / 2, (i % 2) * 2);
        layout->addWidget(label, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    return grid;
}

// Each key is both the visible label and the end of the swatch's object name, so "palette5"
// becomes "light-palette5". Renaming a key also changes what tests must look up.
QList<std::pair<QString, QColor>> tokenList(const ColorTokens &k)
{
    return {
        {"background", k.background}, {"foreground", k.foreground}, {"card", k.card},
        {"cardForeground", k.cardForeground}, {"popover", k.popover}, {"popoverForeground", k.popoverForeground},
        {"primary", k.primary}, {"primaryForeground", k.primaryForeground}, {"secondary", k.secondary},
        {"secondaryForeground", k.secondaryForeground}, {"muted", k.muted}, {"mutedForeground", k.mutedForeground},
        {"accent", k.accent}, {"accentForeground", k.accentForeground}, {"destructive", k.destructive},
        {"destructiveForeground", k.destructiveForeground}, {"success", k.success},
        {"successForeground", k.successForeground}, {"warning", k.warning}, {"warningForeground", k.warningForeground},
        {"info", k.info}, {"infoForeground", k.infoForeground}, {"border", k.border}, {"input", k.input},
        {"ring", k.ring}, {"palette1", k.palette1}, {"palette2", k.palette2}, {"palette3", k.palette3},
        {"palette4", k.palette4}, {"palette5", k.palette5},
    };
}

// Colours derived from the tokens or taken from the scheme, under keys that must not repeat one
// from tokenList. The tints are computed here, once per column.
QList<std::pair<QString, QColor>> tintList(const AppTheme &t)
{
    return {
        {"primaryTint", t.colors.primaryTint()}, {"successTint", t.colors.successTint()},
        {"warningTint", t.colors.warningTint()}, {"infoTint", t.colors.infoTint()},
        {"tintOf(destructive)", t.colors.tintOf(t.tokens.destructive)}, {"primaryContainer", t.scheme.primaryContainer},
        {"secondaryContainer", t.scheme.secondaryContainer}, {"tertiaryContainer", t.scheme.tertiaryContainer},
        {"errorContainer", t.scheme.errorContainer}, {"scrim", t.scheme.scrim},
    };
}

QWidget *typeScale(const AppTheme &theme, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The list below holds pointers into this theme and is used only within this call, so the
    // theme need not outlive it for their sake.
    const TextTheme &t = theme.textTheme;
    const QList<std::pair<QString, const TextStyle *>> styles{
        {"Display Large", &t.displayLarge}, {"Display Medium", &t.displayMedium}, {"Display Small", &t.displaySmall},
        {"Headline Large", &t.headlineLarge}, {"Headline Medium", &t.headlineMedium},
        {"Headline Small", &t.headlineSmall}, {"Title Large", &t.titleLarge}, {"Title Medium", &t.titleMedium},
        {"Title Small", &t.titleSmall}, {"Body Large", &t.bodyLarge}, {"Body Medium", &t.bodyMedium},
        {"Body Small", &t.bodySmall}, {"Label Large", &t.labelLarge}, {"Label Medium", &t.labelMedium},
        {"Label Small", &t.labelSmall},
    };
    for (const auto &[name, style] : styles) {
        // The label shows its own measurements: a style of size 16, line height 24 and weight 500
        // ends in "16/24 w500".
        auto *label = new QLabel(QStringLiteral("%1 %2/%3 w%4").arg(name).arg(style->size).arg(style->lineHeight).arg(style->weight), box);
        label->setFont(style->font());
        // Widget heights are whole pixels, so a line height of 19.6 becomes 20. It is a minimum,
        // so a font that needs more room still gets it.
        label->setMinimumHeight(qRound(style->lineHeight));
        layout->addWidget(label);
    }
    return box;
}

// Plain Qt widgets with no font or colour set here, so that what shows is the work of the style
// and the theme. They get no object names either. Variants are marked by dynamic properties, not
// by subclasses.
QWidget *controls(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QGridLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *field = new QLineEdit(box);
    field->setPlaceholderText(QStringLiteral("Field"));
    auto *error = new QLineEdit(QStringLiteral("Error"), box);
    error->setProperty("error", true);
    auto *filled = new QPushButton(QStringLiteral("Filled"), box);
    auto *disabled = new QPushButton(QStringLiteral("Disabled"), box);
    disabled->setEnabled(false);
    auto *outlined = new QPushButton(QStringLiteral("Outlined"), box);
    outlined->setProperty("variant", QStringLiteral("outlined"));
    auto *text = new QPushButton(QStringLiteral("Text"), box);
    text->setProperty("variant", QStringLiteral("text"));
    auto *checked = new QCheckBox(QStringLiteral("Checked"), box);
    checked->setChecked(true);
    auto *unchecked = new QCheckBox(QStringLiteral("Unchecked"), box);
    auto *radio = new QRadioButton(QStringLiteral("Selected"), box);
    radio->setChecked(true);
    auto *progress = new QProgressBar(box);
    // QProgressBar runs from 0 to 100 by default, so this fills 60 percent.
    progress->setValue(60);
    layout->addWidget(field, 0, 0, 1, 2);
    layout->addWidget(error, 0, 2, 1, 2);
    layout->addWidget(filled, 1, 0);
    layout->addWidget(disabled, 1, 1);
    layout->addWidget(outlined, 1, 2);
    layout->addWidget(text, 1, 3);
    layout->addWidget(checked, 2, 0);
    layout->addWidget(unchecked, 2, 1);
    layout->addWidget(radio, 2, 2);
    // Spans all four columns that the row of buttons sets up.
    layout->addWidget(progress, 3, 0, 1, 4);
    return box;
}

} // namespace

// Returns a column without a parent, so the caller must own it or add it to a layout. The name
// "light" gives the object name "gallery-light" and the prefix "light-" for what is inside.
QWidget *buildGalleryColumn(const AppTheme &theme, const char *name)
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("gallery-") + QLatin1String(name));
    // A plain child widget does not paint its own background. With this set, the column fills
    // itself from its palette, so each half shows its own theme's background behind the controls.
    column->setAutoFillBackground(true);
    applyTheme(column, theme);
    const QString prefix = QLatin1String(name) + QLatin1Char('-');
    // Foundations on the left, the shared controls on the right.
    auto *sides = new QHBoxLayout(column);
    sides->setContentsMargins(24, 24, 24, 24);
    sides->setSpacing(32);
    auto *layout = new QVBoxLayout;
    layout->setSpacing(12);
    sides->addLayout(layout);
    auto *controlsSide = new QVBoxLayout;
    controlsSide->setSpacing(12);
    // The left side opens with a title that the right side lacks, so this space moves the first
    // heading down.
    controlsSide->addSpacing(44);
    controlsSide->addWidget(heading(theme, QStringLiteral("Shared controls"), column));
    controlsSide->addWidget(buildGalleryControls(theme, prefix, column));
    sides->addLayout(controlsSide);

    auto *title = new QLabel(QStringLiteral("Kuvra Work — %1 theme").arg(QLatin1String(name)), column);
    title->setFont(theme.textTheme.headlineSmall.font());
    layout->addWidget(title);
    layout->addWidget(heading(theme, QStringLiteral("Colour tokens"), column));
    layout->addWidget(swatchGrid(theme, tokenList(theme.tokens), prefix, column));
    layout->addWidget(heading(theme, QStringLiteral("Tints and containers"), column));
    layout->addWidget(swatchGrid(theme, tintList(theme), prefix, column));
    layout->addWidget(heading(theme, QStringLiteral("Type scale"), column));
    layout->addWidget(typeScale(theme, column));
    layout->addWidget(heading(theme, QStringLiteral("Toasts"), column));
    const QList<std::pair<AppAlertTone, QString>> toasts{
        {AppAlertTone::success, QStringLiteral("Sale saved")},
        {AppAlertTone::danger, QStringLiteral("Payment failed")},
        {AppAlertTone::warning, QStringLiteral("Printer is offline")},
        {AppAlertTone::info, QStringLiteral("Added to cart")},
    };
    for (const auto &[tone, message] : toasts) {
        auto *card = new AppToastCard(message, tone, column);
        // The tone goes in as its enum number, so reordering AppAlertTone changes these names.
        card->setObjectName(prefix + QStringLiteral("toast-") + QString::number(int(tone)));
        // Holds the card at its natural size; otherwise the layout could stretch it to the width
        // of the column.
        card->setFixedSize(card->sizeHint());
        layout->addWidget(card);
    }
    layout->addWidget(heading(theme, QStringLiteral("Snack bar"), column));
    auto *bar = new AppSnackBar(QStringLiteral("CallFailed(forbidden): Not allowed"), column);
    bar->setObjectName(prefix + QStringLiteral("snackBar"));
    // The height is worked out for a width of 420 and then fixed, whatever width the layout gives
    // the bar.
    bar->setFixedHeight(bar->heightForWidth(420));
    layout->addWidget(bar);
    layout->addWidget(heading(theme, QStringLiteral("Stock widgets"), column));
    layout->addWidget(controls(column));
    // Takes up the spare height at the bottom, so the sections above stay together at the top.
    layout->addStretch();
    return column;
}

// Needs a running QApplication, since it sets the application's style. The returned window has no
// parent and belongs to the caller.
QWidget *buildGallery()
{
    registerAppFonts();
    // A second call finds the style in place and keeps it. QApplication takes ownership of the new
    // style, so it is not deleted here.
    if (!qobject_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    auto *gallery = new QWidget;
    gallery->setObjectName(QStringLiteral("gallery"));
    gallery->setWindowTitle(QStringLiteral("Kuvra Work gallery"));
    auto *layout = new QHBoxLayout(gallery);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Adding a column to the layout makes it a child of the gallery, so deleting the gallery
    // deletes both columns.
    layout->addWidget(buildGalleryColumn(BrandThemeMaterialX::light(), "light"));
    layout->addWidget(buildGalleryColumn(BrandThemeMaterialX::dark(), "dark"));
    return gallery;
}

} // namespace kuvra
