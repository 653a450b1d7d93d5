/*
 * Paints line edits, check boxes and radio buttons from the widget's theme and leaves the rest to
 * Qt's Fusion style. Drawing and measuring work as a pair: the size hint reserves the theme's
 * padding, and the contents rect places the text inside it. Where no theme is found, the line
 * edit's painting, size and contents rect all fall back to Fusion together.
 */
#include "app_style.h"

#include "theme/material/theme_context.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace kuvra {
namespace {

// Used both for the space reserved in pixelMetric() and for the drawing. The check mark's
// coordinates are laid out for this size and must change with it.
constexpr int kIndicatorSize = 18;
// QLineEdit adds its own 2 pixels left and right and 1 above and below inside the contents rect.
constexpr int kLineEditInnerH = 2;
constexpr int kLineEditInnerV = 1;

// Turns a failed theme lookup into null, so that an exception does not leave a paint or layout
// call and the callers can fall back to the base style.
const AppTheme *themeFor(const QWidget *widget)
{
    try {
        return &appThemeOf(widget);
    } catch (...) {
        return nullptr;
    }
}

// The radius shrinks by half the pen as well, because the path is the middle of the stroke. With
// radius 8 and a 1.5 pen the path has radius 7.25, and the outer edge keeps 8.
void strokeRounded(QPainter *painter, QRectF box, double radius, const Outline &outline, const QColor &fill)
{
    // Inset by half the pen so the whole stroke lies inside the box.
    const QRectF inner = box.adjusted(outline.width / 2, outline.width / 2, -outline.width / 2, -outline.width / 2);
    painter->setPen(QPen(outline.color, outline.width));
    painter->setBrush(fill);
    painter->drawRoundedRect(inner, radius - outline.width / 2, radius - outline.width / 2);
}

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    const AppTheme *theme = themeFor(widget);
    if (!theme)
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    const ComponentStyles &c = theme->components;
    switch (element) {
    case PE_PanelLineEdit: {
        // An edit without a frame gets neither outline nor fill, so whatever lies behind it shows
        // through.
        if (qobject_cast<const QLineEdit *>(widget) && !static_cast<const QLineEdit *>(widget)->hasFrame())
            return;
        const bool focused = option->state & State_HasFocus;
        const bool enabled = option->state & State_Enabled;
        const bool error = widget && widget->property("error").toBool();
        // A disabled edit keeps the normal outline even with an error set. For an enabled one the
        // error comes before focus, with its own outline for both at once.
        Outline outline = c.field.normal;
        if (enabled && error)
            outline = focused ? c.field.focusedError : c.field.error;
        else if (enabled && focused)
            outline = c.field.focused;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        strokeRounded(painter, option->rect, c.field.radius, outline, c.field.fill);
        painter->restore();
        return;
    }
    // The panel above already strokes the outline; a frame from the base style would be painted as
    // a second one.
    case PE_FrameLineEdit:
        return;
    case PE_IndicatorCheckBox: {
        const auto &box = c.checkbox;
        // A partly checked box is filled like a checked one; only the mark differs, a dash instead
        // of a tick.
        const bool on = option->state & (State_On | State_NoChange);
        QRectF r(0, 0, kIndicatorSize, kIndicatorSize);
        // The box keeps its fixed size and is centred, also when the given rect is larger.
        r.moveCenter(QRectF(option->rect).center());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(box.fillChecked);
            painter->drawRoundedRect(r, box.radius, box.radius);
            QPen pen(box.check, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(pen);
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(r.left() + 4.5, r.center().y()), QPointF(r.right() - 4.5, r.center().y()));
            } else {
                QPainterPath mark;
                mark.moveTo(r.left() + 4, r.top() + 9.5);
                mark.lineTo(r.left() + 7.5, r.top() + 13);
                mark.lineTo(r.left() + 14, r.top() + 5.5);
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(mark);
            }
        } else {
            strokeRounded(painter, r, box.radius, box.edge, box.fillUnchecked);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        const bool on = option->state & State_On;
        const QColor color = on ? c.radio.selected : c.radio.unselected;
        QRectF r(0, 0, kIndicatorSize, kIndicatorSize);
        r.moveCenter(QRectF(option->rect).center());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(color, 2));
        painter->setBrush(Qt::NoBrush);
        // Inset by 1, half of the 2-pixel pen, so that the ring stays within the 18-pixel square.
        painter->drawEllipse(r.adjusted(1, 1, -1, -1));
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(color);
            painter->drawEllipse(r.center(), 5, 5);
        }
        painter->restore();
        return;
    }
    default:
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return kIndicatorSize;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// QLineEdit adds its own small margins inside this rect, so they are taken off the theme's
// padding. A left padding of 12 moves the edge by 10, and the text still starts 12 pixels in.
QRect AppStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    if (element == SE_LineEditContents) {
        if (const AppTheme *theme = themeFor(widget)) {
            const QMarginsF &pad = theme->components.field.contentPadding;
            return option->rect.adjusted(qRound(pad.left()) - kLineEditInnerH, qRound(pad.top()) - kLineEditInnerV,
                                         -(qRound(pad.right()) - kLineEditInnerH), -(qRound(pad.bottom()) - kLineEditInnerV));
        }
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

// The counterpart of subElementRect(): it adds the padding that the other removes, less
// QLineEdit's own margins. Paddings of 12 left and right add 24 - 4 = 20 to the width. Change both
// together, or the text no longer fits its field.
QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                                 const QWidget *widget) const
{
    if (type == CT_LineEdit) {
        if (const AppTheme *theme = themeFor(widget)) {
            const QMarginsF &pad = theme->components.field.contentPadding;
            return contentsSize + QSize(qRound(pad.left() + pad.right()) - 2 * kLineEditInnerH,
                                        qRound(pad.top() + pad.bottom()) - 2 * kLineEditInnerV);
        }
    }
    return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
}

void AppStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // Hover and focus change the outline, so the edit must repaint on both.
    if (qobject_cast<QLineEdit *>(widget))
        widget->setAttribute(Qt::WA_Hover);
}

void AppStyle::unpolish(QWidget *widget) { QProxyStyle::unpolish(widget); }

} // namespace kuvra
