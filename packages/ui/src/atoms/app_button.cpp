/*
 * Measures and paints a button from one table of metrics per size, so the width asked for in
 * sizeHint matches what paintEvent lays out. Setters that affect the size store their value and
 * call relayout, which renews the fixed height, the size policy and the size hint and schedules a
 * repaint. Loading replaces icons and label with a turning arc, whose angle comes from a looping
 * animation that runs only while the button is both loading and visible. Colours are looked up in
 * the theme whenever they are asked for.
 */
#include "app_button.h"

#include "ui/atoms/control_theme.h"

#include <QFontMetricsF>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace kuvra {
namespace {

constexpr double kSpinnerStroke = 2;
constexpr int kSpinnerTurnMs = 1000;

} // namespace

AppButtonMetrics appButtonMetrics(AppButtonSize size)
{
    const RadiusScale &r = RadiusScale::standard();
    switch (size) {
    case AppButtonSize::small:
        return {36, 14, 13, 17, 6, r.sm};
    // Medium leaves the switch for the return below it, so a value outside the enum also gets
    // metrics.
    case AppButtonSize::medium:
        break;
    case AppButtonSize::large:
        return {48, 24, 15, 19, 8, r.md};
    }
    return {44, 20, 14, 18, 8, r.md};
}

// The animation is a child of the button and is deleted with it. It is only set up here;
// runSpinner starts it.
AppButton::AppButton(const QString &label, std::function<void()> onPressed, AppButtonVariant variant,
                     AppButtonSize size, QWidget *parent)
    : TapTarget(parent), variant_(variant), size_(size), spinner_(new QVariantAnimation(this))
{
    showLabel(label);
    spinner_->setStartValue(0.0);
    spinner_->setEndValue(360.0);
    spinner_->setDuration(kSpinnerTurnMs);
    // A loop count of -1 repeats the turn until stop is called.
    spinner_->setLoopCount(-1);
    connect(spinner_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setOnPressed(std::move(onPressed));
    relayout();
}

void AppButton::setLabel(const QString &label)
{
    showLabel(label);
    relayout();
}

void AppButton::showLabel(const QString &label)
{
    // setText derives a shortcut from an "&" in the text, so it has to run before the shortcut is
    // cleared.
    setText(label);
    // A label is shown as written: an "&" in it ("Close & continue") is no shortcut mark, so the
    // mnemonic QAbstractButton takes from it goes, and assistive technology reads it whole.
    setShortcut(QKeySequence());
    setAccessibleName(label);
}

void AppButton::setIcon(char16_t icon)
{
    icon_ = icon;
    relayout();
}

void AppButton::setTrailingIcon(char16_t icon)
{
    trailingIcon_ = icon;
    relayout();
}

void AppButton::setVariant(AppButtonVariant variant)
{
    variant_ = variant;
    update();
}

void AppButton::setButtonSize(AppButtonSize size)
{
    size_ = size;
    relayout();
}

void AppButton::setLoading(bool loading)
{
    // Setting the same value again returns here, so it does not cancel a press in progress.
    if (loading_ == loading)
        return;
    // wantsEnabled, runSpinner and sizeHint all read loading_, so it changes before the calls
    // below.
    loading_ = loading;
    setDown(false);
    refreshEnabled();
    runSpinner();
    relayout();
}

void AppButton::setExpand(bool expand)
{
    expand_ = expand;
    relayout();
}

QColor AppButton::foreground() const
{
    const AppTheme &theme = controlTheme(this);
    const ColorScheme &s = theme.scheme;
    // disabledLook depends on the action and on loading, not on isEnabled, so a button disabled
    // through its parent keeps these colours.
    const bool filled = variant_ == AppButtonVariant::primary || variant_ == AppButtonVariant::tint;
    if (filled && disabledLook())
        return s.onSurfaceVariant;
    switch (variant_) {
    case AppButtonVariant::primary:
        return s.onPrimary;
    case AppButtonVariant::secondary:
        return s.onSurface;
    case AppButtonVariant::tint:
        return s.primary;
    case AppButtonVariant::ghost:
        break;
    }
    return s.onSurfaceVariant;
}

QColor AppButton::background() const
{
    const AppTheme &theme = controlTheme(this);
    const ColorScheme &s = theme.scheme;
    const bool filled = variant_ == AppButtonVariant::primary || variant_ == AppButtonVariant::tint;
    if (filled && disabledLook())
        return s.surfaceContainerHighest;
    switch (variant_) {
    case AppButtonVariant::primary:
        return s.primary;
    case AppButtonVariant::secondary:
        return s.surface;
    case AppButtonVariant::tint:
        return theme.colors.primaryTint();
    case AppButtonVariant::ghost:
        break;
    }
    return Qt::transparent;
}

QFont AppButton::labelFont() const
{
    const TextStyle label = controlTheme(this).textTheme.labelLarge;
    return scaledTo(label, appButtonMetrics(size_).fontSize).withWeight(600).font();
}

QSize AppButton::sizeHint() const
{
    const AppButtonMetrics m = appButtonMetrics(size_);
    double content = 0;
    if (loading_) {
        // The spinner's side stands in for the label and icons: a medium button asks for 14 + 4 +
        // 2 * 20 = 58 pixels, whatever its label.
        content = m.fontSize + 4;
    } else {
        content = QFontMetricsF(labelFont()).horizontalAdvance(text());
        if (icon_)
            content += m.iconSize + m.gap;
        if (trailingIcon_)
            content += m.gap + m.iconSize;
    }
    // Rounding up keeps a fractional text width from forcing an ellipsis. A medium button with one
    // icon and a label 61.3 wide needs 61.3 + 26 + 40 = 127.3, so it asks for 128.
    return QSize(static_cast<int>(std::ceil(content + 2 * m.paddingH)), static_cast<int>(m.height));
}

QSize AppButton::minimumSizeHint() const
{
    const AppButtonMetrics m = appButtonMetrics(size_);
    // Only the padding is guaranteed, so a layout may squeeze the label away entirely; medium goes
    // down to 40 by 44.
    return QSize(static_cast<int>(2 * m.paddingH), static_cast<int>(m.height));
}

void AppButton::relayout()
{
    setFixedHeight(static_cast<int>(appButtonMetrics(size_).height));
    // Not expanded, the button is as wide as its content and may only shrink (the label then
    // ends in an ellipsis); expanded, it takes all the width it is given.
    setSizePolicy(expand_ ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

// Called whenever loading or visibility changes, so a hidden button does not keep the animation
// ticking. On show() and hide() Qt has already updated isVisible when the event arrives, so the
// test sees the new state.
void AppButton::runSpinner()
{
    if (loading_ && isVisible())
        spinner_->start();
    else
        spinner_->stop();
}

void AppButton::showEvent(QShowEvent *event)
{
    TapTarget::showEvent(event);
    runSpinner();
}

void AppButton::hideEvent(QHideEvent *event)
{
    TapTarget::hideEvent(event);
    runSpinner();
}

void AppButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    const AppButtonMetrics m = appButtonMetrics(size_);
    const QColor fg = foreground();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, m.radius, m.radius);
    painter.fillPath(shape, background());
    if (variant_ == AppButtonVariant::secondary) {
        painter.setPen(QPen(theme.scheme.outlineVariant, 1));
        painter.setBrush(Qt::NoBrush);
        // Moving the outline in by half its one-pixel width keeps it inside the widget and on
        // whole pixels; the radius shrinks by the same half to stay parallel to the fill.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m.radius - 0.5, m.radius - 0.5);
    }
    // Drawn after the fill and before the content, so the overlay tints the background but not the
    // label.
    if (highlighted())
        painter.fillPath(shape, overlayOf(fg));

    const QRectF content = box.adjusted(m.paddingH, 0, -m.paddingH, 0);
    if (loading_) {
        const double side = m.fontSize + 4;
        QRectF square(0, 0, side, side);
        square.moveCenter(box.center());
        // The pen is centred on the path, so half the stroke is taken off each side to keep the
        // ring inside its square.
        const QRectF ring = square.adjusted(kSpinnerStroke / 2, kSpinnerStroke / 2, -kSpinnerStroke / 2, -kSpinnerStroke / 2);
        painter.setPen(QPen(fg, kSpinnerStroke, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
        const double turn = spinner_->currentValue().toDouble();
        // drawArc counts in sixteenths of a degree, counter-clockwise, so the negated start turns
        // the arc clockwise. At 90 degrees it starts at -1440 and spans 4320, three quarters of
        // the circle.
        painter.drawArc(ring, qRound(-turn * 16), 270 * 16);
        return;
    }

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    double iconsWidth = 0;
    if (icon_)
        iconsWidth += m.iconSize + m.gap;
    if (trailingIcon_)
        iconsWidth += m.gap + m.iconSize;
    // The clamp matters when the icons alone are wider than the content, which would otherwise
    // pass a negative width.
    const QString label = metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, content.width() - iconsWidth));
    const double labelWidth = metrics.horizontalAdvance(label);
    // Icons, gaps and label are centred as one group. With a content width of 200, a leading icon
    // taking 26 and a label of 74, the group starts (200 - 100) / 2 = 50 from the content's left
    // edge. When there is no room to spare it starts at that edge.
    double x = content.left() + std::max(0.0, (content.width() - iconsWidth - labelWidth) / 2);
    if (icon_) {
        drawIcon(painter, QRectF(x, box.center().y() - m.iconSize / 2, m.iconSize, m.iconSize), icon_, fg, m.iconSize);
        x += m.iconSize + m.gap;
    }
    painter.setFont(font);
    painter.setPen(fg);
    // The spare pixel absorbs rounding that could clip the last glyph; x then advances by
    // labelWidth alone, so the gap to the trailing icon stays exact.
    painter.drawText(QRectF(x, box.top(), labelWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    x += labelWidth;
    if (trailingIcon_)
        drawIcon(painter, QRectF(x + m.gap, box.center().y() - m.iconSize / 2, m.iconSize, m.iconSize), trailingIcon_, fg,
                 m.iconSize);
}

} // namespace kuvra
