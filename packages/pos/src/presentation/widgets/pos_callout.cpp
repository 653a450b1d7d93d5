/*
 * Builds a notice from child widgets in the constructor and paints only the tinted, bordered box
 * behind them itself. One mapping from tone to colour serves the icon, the tint and the border, so
 * the three agree. The icon and the texts are given functions of the theme instead of fixed
 * colours, and the box looks up its theme on each paint. The inputs are read once, and nothing
 * here changes the texts, icon or button afterwards.
 */
#include "pos_callout.h"

#include "pos/presentation/widgets/pos_glyph.h"

#include "theme/material/app_fonts.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kPadding = 14;
constexpr double kRadius = 12;
constexpr double kIconPixels = 20;
constexpr double kBorderOpacity = 0.35;

QColor colorOf(StatusTone tone, const AppTheme &theme)
{
    switch (tone) {
    case StatusTone::danger:
        return theme.scheme.error;
    case StatusTone::warning:
        return theme.tokens.warning;
    case StatusTone::success:
        return theme.tokens.success;
    case StatusTone::info:
        return theme.tokens.info;
    }
    // Kept after the switch, not in a default case, so that a compiler warning for unhandled
    // enumerators can still point out a new tone.
    return theme.scheme.onSurfaceVariant;
}

} // namespace

PosCallout::PosCallout(Inputs inputs, QWidget *parent) : QWidget(parent), tone_(inputs.tone)
{
    // A local copy, so the icon's colour function holds the tone by value and not this widget.
    const StatusTone tone = tone_;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(10);
    auto *icon = new PosGlyph(inputs.icon ? inputs.icon : icons::infoOutline, kIconPixels,
                              [tone](const AppTheme &theme) { return colorOf(tone, theme); }, this);
    icon->setObjectName(QStringLiteral("callout-icon"));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *title = new StyledText(inputs.title, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodyMedium, 14).withWeight(600).withColor(theme.scheme.onSurface);
    }, this);
    title->setObjectName(QStringLiteral("callout-title"));
    texts->addWidget(title);
    if (!inputs.message.isEmpty()) {
        auto *message = new StyledText(inputs.message, [](const AppTheme &theme) {
            return scaledTo(theme.textTheme.bodySmall, 13).withColor(theme.scheme.onSurfaceVariant);
        }, this);
        message->setObjectName(QStringLiteral("callout-message"));
        texts->addWidget(message);
    }
    // A label without an action, or the reverse, adds nothing; action_ then stays null, which
    // callers of actionButton() must expect.
    if (!inputs.actionLabel.isEmpty() && inputs.onAction) {
        texts->addSpacing(7);
        action_ = new AppButton(inputs.actionLabel, std::move(inputs.onAction), AppButtonVariant::tint,
                                AppButtonSize::small, this);
        action_->setObjectName(QStringLiteral("callout-action"));
        texts->addWidget(action_, 0, Qt::AlignRight);
    }
    row->addLayout(texts, 1);
}

QColor PosCallout::toneColor() const { return colorOf(tone_, controlTheme(this)); }

void PosCallout::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    const QColor color = toneColor();
    QColor border = color;
    border.setAlphaF(float(kBorderOpacity));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tint runs under the border, which lies over it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.colors.tintOf(color));
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path, so the path is inset by 0.5 to keep the whole stroke
    // inside the widget. The radius of 11.5 puts the outer edge of the stroke at 12, level with
    // the tint.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
}

} // namespace kuvra
