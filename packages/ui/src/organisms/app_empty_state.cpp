/*
 * Stacks an icon, title, message and optional button in a centred column, and paints an outlined
 * panel behind them. The constructor does all the assembly and the widget keeps just the button
 * pointer, since the children belong to it through Qt's parent links. Spacing comes from explicit
 * gaps, with the layout's own spacing at 0. Colours are read from the theme at paint time or
 * through functions given to the text widgets.
 */
#include "app_empty_state.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kPaddingH = 20;
constexpr int kPaddingV = 28;
constexpr int kCircle = 56;
constexpr double kIconSize = 24;
constexpr int kIconGap = 10;
constexpr int kTitleGap = 4;
constexpr int kActionGap = 14;
constexpr double kTitlePixels = 16;
constexpr double kMessagePixels = 13;
constexpr int kMessageWidth = 280;

// A fixed square, so the ellipse drawn in its rectangle is a true circle.
class IconCircle final : public QWidget {
public:
    IconCircle(char16_t icon, QWidget *parent) : QWidget(parent), icon_(icon) { setFixedSize(kCircle, kCircle); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.colors.primaryTint());
        painter.drawEllipse(QRectF(rect()));
        // The icon gets the circle's whole box and its own size of 24, so the circle can change
        // without scaling the icon.
        drawIcon(painter, QRectF(rect()), icon_, theme.scheme.primary, kIconSize);
    }

private:
    char16_t icon_;
};

} // namespace

AppEmptyState::AppEmptyState(char16_t icon, const QString &title, const QString &message, const QString &actionLabel,
                             std::function<void()> onAction, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    layout->setSpacing(0);
    auto *circle = new IconCircle(icon, this);
    circle->setObjectName(QStringLiteral("icon"));
    // The alignment makes the layout centre the circle at its own size; at the panel's natural
    // height the title then starts at 28 + 56 + 10 = 94.
    layout->addWidget(circle, 0, Qt::AlignHCenter);
    layout->addSpacing(kIconGap);
    auto *heading = new StyledText(title, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.titleMedium, kTitlePixels).withWeight(700);
    }, this);
    heading->setObjectName(QStringLiteral("title"));
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);
    layout->addSpacing(kTitleGap);
    auto *body = new StyledText(message, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodySmall, kMessagePixels).withColor(theme.scheme.onSurfaceVariant);
    }, this);
    body->setObjectName(QStringLiteral("message"));
    body->setAlignment(Qt::AlignHCenter);
    // Long messages wrap at 280 even in a wide panel. The text alignment centres the lines within
    // the label, and the layout alignment below centres the label itself.
    body->setMaximumWidth(kMessageWidth);
    layout->addWidget(body, 0, Qt::AlignHCenter);
    // Without a label, onAction is dropped and action_ stays null, so callers of actionButton()
    // must allow for null. The gap is added along with the button, so the panel then ends with its
    // 28-pixel padding right after the message.
    if (!actionLabel.isEmpty()) {
        layout->addSpacing(kActionGap);
        action_ = new AppButton(actionLabel, std::move(onAction), AppButtonVariant::tint, AppButtonSize::small, this);
        action_->setObjectName(QStringLiteral("action"));
        layout->addWidget(action_, 0, Qt::AlignHCenter);
    }
}

void AppEmptyState::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    const double radius = theme.metrics.radii.lg;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.scheme.outline, 1));
    painter.setBrush(theme.scheme.surfaceContainerLowest);
    // One call fills and outlines. Moving in by half a pixel keeps the 1-pixel stroke inside the
    // widget, where it would otherwise be half clipped, and the radius shrinks by the same amount.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

} // namespace kuvra
