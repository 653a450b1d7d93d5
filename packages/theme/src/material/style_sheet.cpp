#include "style_sheet.h"

#include <QStringList>

namespace kuvra {
namespace {

QString css(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString px(double value) { return QString::number(value, 'g', 6) + QStringLiteral("px"); }

// Style sheets take font sizes in points with fractions, never fractional pixels.
QString fontRule(const TextStyle &style)
{
    const QFont f = style.font();
    return QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3;")
        .arg(style.family)
        .arg(f.pointSizeF(), 0, 'g', 6)
        .arg(style.weight);
}

QString rule(const QString &selector, const QStringList &declarations)
{
    return selector + QStringLiteral(" { ") + declarations.join(QStringLiteral(" ")) + QStringLiteral(" }\n");
}

} // namespace

QString styleSheetFor(const AppTheme &theme)
{
    const ColorTokens &k = theme.tokens;
    const ComponentStyles &c = theme.components;
    const ColorScheme &s = theme.scheme;
    QString out;

    // A style sheet stops the palette from reaching text widgets below it, so their text colour
    // is set here. Only colours: a border rule would take line edits away from AppStyle.
    out += rule(QStringLiteral("QLabel, QCheckBox, QRadioButton, QLineEdit, QGroupBox"),
                {QStringLiteral("color: %1;").arg(css(k.foreground))});
    out += rule(QStringLiteral("QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled, QLineEdit:disabled"),
                {QStringLiteral("color: %1;").arg(css(k.mutedForeground))});
    out += rule(QStringLiteral("QLineEdit"),
                {QStringLiteral("selection-background-color: %1; selection-color: %2;").arg(css(k.primary), css(k.primaryForeground))});

    // Push buttons: filled by default; "variant" picks the outlined and text looks.
    const auto &filled = c.filledButton;
    out += rule(QStringLiteral("QPushButton"),
                {QStringLiteral("background: %1;").arg(css(filled.background)),
                 QStringLiteral("color: %1;").arg(css(filled.foreground)),
                 QStringLiteral("border: none; border-radius: %1;").arg(px(filled.radius)),
                 QStringLiteral("padding: %1 %2;").arg(px(c.outlinedButton.padding.top()), px(c.outlinedButton.padding.left())),
                 QStringLiteral("min-height: 20px;"), fontRule(filled.label)});
    out += rule(QStringLiteral("QPushButton:disabled"),
                {QStringLiteral("background: %1; color: %2;").arg(css(filled.disabledBackground), css(filled.disabledForeground))});
    const auto &outlined = c.outlinedButton;
    out += rule(QStringLiteral("QPushButton[variant=\"outlined\"]"),
                {QStringLiteral("background: transparent; color: %1;").arg(css(outlined.foreground)),
                 QStringLiteral("border: %1 solid %2;").arg(px(outlined.outline.width), css(outlined.outline.color)),
                 // The outline takes the place of as much padding, so an outlined Cancel stands exactly as
                 // tall as the filled button beside it whatever its label's height. No least width: a
                 // style sheet's least width becomes the button's own, below which a layout may squeeze
                 // its label (every label is wider than the look's 64 px with its padding anyway).
                 QStringLiteral("padding: %1 %2;").arg(px(outlined.padding.top() - outlined.outline.width),
                                                       px(outlined.padding.left() - outlined.outline.width))});
    out += rule(QStringLiteral("QPushButton[variant=\"text\"]"),
                {QStringLiteral("background: transparent; color: %1; border: none;").arg(css(c.textButton.foreground))});
    out += rule(QStringLiteral("QPushButton[variant=\"outlined\"]:disabled, QPushButton[variant=\"text\"]:disabled"),
                {QStringLiteral("background: transparent; color: %1;").arg(css(k.mutedForeground))});

    // Multi-line fields: whole-pixel outlines only; the 1.5-pixel focus ring is AppStyle's on line edits.
    const auto &field = c.field;
    out += rule(QStringLiteral("QTextEdit, QPlainTextEdit"),
                {QStringLiteral("background: %1; color: %2;").arg(css(field.fill), css(k.foreground)),
                 QStringLiteral("border: 1px solid %1; border-radius: %2;").arg(css(field.normal.color), px(field.radius)),
                 QStringLiteral("padding: %1 %2;").arg(px(field.contentPadding.top() - 1), px(field.contentPadding.left() - 1)),
                 fontRule(theme.textTheme.bodyMedium)});
    out += rule(QStringLiteral("QTextEdit:focus, QPlainTextEdit:focus"),
                {QStringLiteral("border-color: %1;").arg(css(field.focused.color))});

    const auto &menu = c.popupMenu;
    out += rule(QStringLiteral("QMenu"),
                {QStringLiteral("background: %1; color: %2;").arg(css(menu.color), css(k.foreground)),
                 QStringLiteral("border: 1px solid %1; padding: 6px;").arg(css(k.border)), fontRule(menu.text)});
    out += rule(QStringLiteral("QMenu::item"), {QStringLiteral("padding: 8px 16px; border-radius: 8px;")});
    out += rule(QStringLiteral("QMenu::item:selected"), {QStringLiteral("background: %1;").arg(css(s.primaryContainer))});
    out += rule(QStringLiteral("QMenu::separator"), {QStringLiteral("height: 1px; background: %1; margin: 4px 0;").arg(css(c.divider.color))});

    out += rule(QStringLiteral("QToolTip"),
                {QStringLiteral("background: %1; color: %2; border: none; padding: 6px 10px;").arg(css(k.foreground), css(k.background)),
                 fontRule(theme.textTheme.bodySmall)});

    const auto &progress = c.progress;
    out += rule(QStringLiteral("QProgressBar"),
                {QStringLiteral("background: %1; border: none; border-radius: 2px; max-height: 4px; color: transparent;").arg(css(progress.track))});
    out += rule(QStringLiteral("QProgressBar::chunk"), {QStringLiteral("background: %1; border-radius: 2px;").arg(css(progress.indicator))});

    const auto &tabs = c.tabBar;
    out += rule(QStringLiteral("QTabWidget::pane"), {QStringLiteral("border: none; border-top: 1px solid %1;").arg(css(tabs.divider))});
    out += rule(QStringLiteral("QTabBar::tab"),
                {QStringLiteral("background: transparent; color: %1; padding: 12px 16px;").arg(css(tabs.unselectedLabel)),
                 QStringLiteral("border: none; border-bottom: 1px solid %1;").arg(css(tabs.divider)),
                 fontRule(theme.textTheme.titleSmall)});
    out += rule(QStringLiteral("QTabBar::tab:selected"),
                {QStringLiteral("color: %1; border-bottom: 3px solid %2;").arg(css(tabs.selectedLabel), css(tabs.indicator))});

    out += rule(QStringLiteral("QListView, QListWidget, QTreeView"),
                {QStringLiteral("background: transparent; color: %1; border: none; outline: none;").arg(css(c.listTile.text))});
    out += rule(QStringLiteral("QListView::item, QListWidget::item"),
                {QStringLiteral("border-radius: %1; padding: 8px 12px;").arg(px(c.listTile.radius))});
    out += rule(QStringLiteral("QListView::item:selected, QListWidget::item:selected"),
                {QStringLiteral("background: %1; color: %2;").arg(css(s.primaryContainer), css(k.foreground))});

    // The suggestions a field pops up are a window of their own: a list on the transparent
    // background above would show the window system's black behind its text.
    out += rule(QStringLiteral("QListView#suggestions"),
                {QStringLiteral("background: %1; color: %2;").arg(css(menu.color), css(k.foreground)),
                 QStringLiteral("border: 1px solid %1;").arg(css(k.border))});

    out += rule(QStringLiteral("QScrollBar:vertical"), {QStringLiteral("background: transparent; width: 10px; margin: 0;")});
    out += rule(QStringLiteral("QScrollBar:horizontal"), {QStringLiteral("background: transparent; height: 10px; margin: 0;")});
    out += rule(QStringLiteral("QScrollBar::handle"), {QStringLiteral("background: %1; border-radius: 4px; margin: 2px;").arg(css(k.input))});
    out += rule(QStringLiteral("QScrollBar::handle:vertical"), {QStringLiteral("min-height: 24px;")});
    out += rule(QStringLiteral("QScrollBar::handle:horizontal"), {QStringLiteral("min-width: 24px;")});
    out += rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page"),
                {QStringLiteral("background: none; border: none; width: 0; height: 0;")});

    // Horizontal and vertical lines drawn by QFrame serve as dividers.
    out += rule(QStringLiteral("QFrame[frameShape=\"4\"]"),
                {QStringLiteral("background: %1; border: none; max-height: %2;").arg(css(c.divider.color), px(c.divider.thickness))});
    out += rule(QStringLiteral("QFrame[frameShape=\"5\"]"),
                {QStringLiteral("background: %1; border: none; max-width: %2;").arg(css(c.divider.color), px(c.divider.thickness))});
    return out;
}

} // namespace kuvra
