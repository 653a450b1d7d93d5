/*
 * Draws a translucent veil with a shield and three centred texts over it, and swallows the mouse
 * and wheel events that land on it. The constructor stacks the children between two stretches, so
 * they stay in the middle of whatever height the overlay is given. paintEvent fills only the veil:
 * Qt paints a parent before its children, so the shield and the texts come out on top at full
 * strength. Theme colours are looked up at paint time, while the words are read once, at
 * construction.
 */
#include "pos/presentation/widgets/shift_gate_overlay.h"

#include "pos/presentation/pos_icons.h"
#include "pos_strings.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kCircle = 64;
constexpr double kIconPixels = 30;
constexpr double kOpacity = 0.9;
constexpr int kTextWidth = 300;

class ShieldCircle final : public QWidget {
public:
    explicit ShieldCircle(QWidget *parent) : QWidget(parent) { setFixedSize(kCircle, kCircle); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.colors.warningTint());
        // The widget is fixed at 64 by 64, so the ellipse filling its rectangle is a true circle.
        painter.drawEllipse(QRectF(rect()));
        drawIcon(painter, QRectF(rect()), pos_icons::shield, theme.tokens.warning, kIconPixels);
    }
};

} // namespace

ShiftGateOverlay::ShiftGateOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shift-gate"));
    const auto &texts = posStrings().current().gate;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addStretch();
    layout->addWidget(new ShieldCircle(this), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    // Appends one centred label below those already added. gapAfter is the space under it, 0 for
    // the last text because the closing stretch follows.
    const auto addText = [&](const QString &text, const QString &name, StyledText::StyleOf style, int gapAfter) {
        auto *label = new StyledText(text, std::move(style), this);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignHCenter);
        label->setMaximumWidth(kTextWidth);
        layout->addWidget(label, 0, Qt::AlignHCenter);
        layout->addSpacing(gapAfter);
    };
    addText(texts.title, QStringLiteral("title"), [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.titleMedium, 17).withWeight(700);
    }, 6);
    addText(texts.message, QStringLiteral("message"), [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodyMedium, 13.5).withColor(theme.scheme.onSurfaceVariant);
    }, 10);
    addText(texts.hint, QStringLiteral("hint"), [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodySmall, 12).withColor(theme.scheme.onSurfaceVariant);
    }, 0);
    layout->addStretch();
    setAccessibleName(texts.title);
}

void ShiftGateOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor veil = controlTheme(this).scheme.surface;
    // The colour is a copy, so the theme keeps its opaque surface; 0.9 lets a tenth of what lies
    // beneath show through.
    veil.setAlphaF(kOpacity);
    painter.fillRect(rect(), veil);
}

// QWidget's own handlers ignore these events, and Qt then offers them to the parent widget.
// Accepting them ends their way here.
void ShiftGateOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }
void ShiftGateOverlay::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void ShiftGateOverlay::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void ShiftGateOverlay::wheelEvent(QWheelEvent *event) { event->accept(); }

} // namespace kuvra
