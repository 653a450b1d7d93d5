/*
 * Paints a track with a sliding pill and lays one transparent, tappable segment per label over it.
 * A tap only reports its index through onChanged_; the selection moves when setSelected is called.
 * selected_ is the chosen index, while pill_ is the position being drawn, which runs through
 * fractions as the animation plays. Child widgets paint after their parent, so the labels stay on
 * top of the pill.
 */
#include "app_segmented.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/tap_target.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kuvra {
namespace {

constexpr double kTrackRadius = 10;
constexpr double kTrackPadding = 3;
constexpr double kPillRadius = 8;
constexpr double kLabelPaddingV = 8;
constexpr double kLabelPixels = 13;
constexpr double kLabelPaddingH = 12;
constexpr int kSlideMs = 160;

// Selection changes weight and colour but not size, so the control's height is the same whichever
// segment is chosen.
TextStyle labelStyle(const AppTheme &theme, bool selected)
{
    const ColorScheme &s = theme.scheme;
    return scaledTo(theme.textTheme.bodyMedium, kLabelPixels)
        .withWeight(selected ? 600 : 500)
        .withColor(selected ? s.onSurface : s.onSurfaceVariant);
}

// One segment: only its label is its own; the track and the pill are the control's.
class Segment final : public TapTarget {
public:
    Segment(const QString &label, AppSegmented *owner) : TapTarget(owner), owner_(owner)
    {
        setText(label);
        // Checked for assistive technology; only the owner changes it.
        setCheckable(true);
    }

    // Asks the owner instead of keeping a copy, so the label's style cannot disagree with the
    // selection.
    bool isSelectedSegment() const { return owner_->segment(owner_->selected()) == this; }

protected:
    // QAbstractButton calls this on a click to toggle a checkable button. Left empty, a tap
    // changes no check mark, and a caller that ignores the tap keeps the old selection.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        const TextStyle style = labelStyle(theme, isSelectedSegment());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (highlighted()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(overlayOf(style.color));
            painter.drawRoundedRect(QRectF(rect()), kPillRadius, kPillRadius);
        }
        painter.setFont(style.font());
        painter.setPen(style.color);
        const QRectF box = QRectF(rect()).adjusted(4, 0, -4, 0);
        painter.drawText(box, Qt::AlignCenter, QFontMetricsF(style.font()).elidedText(text(), Qt::ElideRight, box.width()));
    }

private:
    AppSegmented *owner_;
};

} // namespace

AppSegmented::AppSegmented(const QStringList &segments, int selected, std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent), labels_(segments), selected_(selected), onChanged_(std::move(onChanged)), pill_(selected),
      slide_(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (int i = 0; i < labels_.size(); ++i) {
        auto *button = new Segment(labels_.at(i), this);
        button->setObjectName(QStringLiteral("segment-%1").arg(i));
        button->setOnTap([this, i] {
            if (onChanged_)
                onChanged_(i);
        });
        buttons_.append(button);
        button->setChecked(i == selected);
    }
    slide_->setDuration(kSlideMs);
    // Each step of the slide stores a fractional position and repaints; 0.5 is halfway between the
    // first two segments.
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        pill_ = value.toDouble();
        update();
    });
    setFixedHeight(static_cast<int>(std::ceil(contentHeight() + 2 * kTrackPadding)));
}

void AppSegmented::setSelected(int index)
{
    // Returning before the stop below lets a slide already heading for this index finish.
    if (index == selected_)
        return;
    selected_ = index;
    slide_->stop();
    // A hidden control has no slide to show, so the pill jumps straight to its place.
    if (isVisible()) {
        // Starts from where the pill is drawn now, not from the old index: a slide from 0 to 2
        // interrupted at 1.2 turns back from 1.2 without a jump.
        slide_->setStartValue(pill_);
        // Made a double like the start value, since QVariantAnimation interpolates only between
        // values of the same type.
        slide_->setEndValue(static_cast<double>(index));
        slide_->start();
    } else {
        pill_ = index;
    }
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_.at(i)->setChecked(i == index);
    update();
}

double AppSegmented::contentHeight() const
{
    return labelStyle(controlTheme(this), true).lineHeight + 2 * kLabelPaddingV;
}

QSize AppSegmented::sizeHint() const
{
    double widest = 0;
    // Measured in the selected style, so the hint already allows for the selected weight on
    // whichever label is chosen.
    const QFontMetricsF metrics(labelStyle(controlTheme(this), true).font());
    for (const QString &label : labels_)
        widest = std::max(widest, metrics.horizontalAdvance(label));
    // Segments share the width equally, so each is counted at the widest label: three segments
    // with a widest label of 50 ask for 3 * 74 + 6 = 228.
    const double width = labels_.size() * (widest + 2 * kLabelPaddingH) + 2 * kTrackPadding;
    return QSize(static_cast<int>(std::ceil(width)), height());
}

QSize AppSegmented::minimumSizeHint() const
{
    return QSize(static_cast<int>(2 * kTrackPadding + labels_.size() * 2 * kLabelPaddingH), height());
}

QRectF AppSegmented::segmentRect(double position) const
{
    const QRectF inner = QRectF(rect()).adjusted(kTrackPadding, kTrackPadding, -kTrackPadding, -kTrackPadding);
    // Also keeps an empty control from dividing by zero.
    const double width = labels_.isEmpty() ? 0 : inner.width() / labels_.size();
    // Position may be fractional: at width 306 with three segments each is 100 wide, so position
    // 1.5 starts at 3 + 150 = 153.
    return QRectF(inner.left() + position * width, inner.top(), width, inner.height());
}

void AppSegmented::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The aligned rectangle is the smallest whole-pixel one that covers the segment, so no gap
    // that ignores taps opens between neighbours.
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_.at(i)->setGeometry(segmentRect(i).toAlignedRect());
}

void AppSegmented::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.scheme.surfaceContainerHighest);
    painter.drawRoundedRect(QRectF(rect()), kTrackRadius, kTrackRadius);
    // A selection outside the labels, such as -1, leaves the bare track with no pill.
    if (labels_.isEmpty() || selected_ < 0 || selected_ >= labels_.size())
        return;

    const QRectF pill = segmentRect(pill_);
    // The pill's shadow, black at 0.08 offset one pixel down and blurred over 3 pixels: drawn as
    // rings fading outward.
    for (int ring = 3; ring >= 1; --ring) {
        QColor shade(0, 0, 0);
        // The rings overlap, so each carries a third of the opacity: all three add up next to the
        // pill, and only the largest reaches the outer edge.
        shade.setAlphaF(0.08f / 3);
        painter.setBrush(shade);
        // The rings grow by 1.5, 1 and 0.5 pixels on each side, with the corner radius growing
        // alike to keep the curves parallel.
        const double grow = ring * 0.5;
        painter.drawRoundedRect(pill.translated(0, 1).adjusted(-grow, -grow, grow, grow), kPillRadius + grow, kPillRadius + grow);
    }
    // Painted last, to cover the part of the shadow that lies under the pill.
    painter.setBrush(theme.scheme.surface);
    painter.drawRoundedRect(pill, kPillRadius, kPillRadius);
}

} // namespace kuvra
