/*
 * Centres a card in a scroll area over a background that covers the whole widget. The constructor
 * nests the child in the card, the card in stretches on all four sides, and that content in the
 * scroll area. The background is painted by the outermost widget and shows only because the layers
 * above it are kept from filling themselves. The card widget is larger than the card seen, since
 * it draws its own shadow, and the margins and the width limit allow for that.
 */
#include "pos_gate_scaffold.h"

#include "ui/atoms/control_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kuvra {
namespace {

constexpr int kScreenMargin = 24;
// Room around the card for its shadow, which is drawn inside the card widget.
constexpr int kShadowRoom = 6;
constexpr int kShadowLayers = 4;
constexpr double kShadowOffsetY = 1.5;

class GateCard final : public QWidget {
public:
    GateCard(QWidget *child, double maxWidth, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom);
        layout->setSpacing(0);
        layout->addWidget(child);
        // The limit is for the visible box, so the shadow room on both sides is added: 420 gives a
        // widget of at most 432.
        setMaximumWidth(static_cast<int>(std::round(maxWidth)) + 2 * kShadowRoom);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    QRectF box() const { return QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        const double radius = theme.metrics.radii.lg;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A soft shadow: rings that fade outward, shifted down a little.
        painter.setPen(Qt::NoPen);
        // The rings overlap, so the shade builds up towards the card: four layers of 0.012 come to
        // about 0.047 at its edge, and the outermost ring has a single layer.
        for (int layer = kShadowLayers; layer >= 1; --layer) {
            QColor shade = theme.scheme.shadow;
            shade.setAlphaF(0.012f);
            // The largest ring reaches 4 + 1.5 = 5.5 below the box, which fits the room of 6.
            // Larger layers or a larger offset need more room, or the shadow is cut off.
            const QRectF ring = box().adjusted(-layer, -layer + kShadowOffsetY, layer, layer + kShadowOffsetY);
            painter.setBrush(shade);
            painter.drawRoundedRect(ring, radius + layer, radius + layer);
        }
        QPainterPath shape;
        shape.addRoundedRect(box(), radius, radius);
        painter.fillPath(shape, theme.scheme.surface);
        painter.setPen(QPen(theme.scheme.outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box().adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    }
};

} // namespace

PosGateScaffold::PosGateScaffold(Inputs inputs, QWidget *parent) : QWidget(parent), child_(inputs.child)
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("gate-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    // The card's own shadow room makes up the rest: 24 - 6 = 18 here, plus 6 in the card, leaves
    // 24 around the visible box.
    column->setContentsMargins(kScreenMargin - kShadowRoom, kScreenMargin - kShadowRoom, kScreenMargin - kShadowRoom,
                               kScreenMargin - kShadowRoom);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    card_ = new GateCard(inputs.child, inputs.maxWidth, content);
    card_->setObjectName(QStringLiteral("gate-card"));
    // The card takes the width first, up to its largest; the rest is shared out on both sides.
    row->addStretch(1);
    // With 564 to share and a card held to 432, each stretch gets 66; in a narrow window the
    // stretches get next to nothing.
    row->addWidget(card_, 1000);
    row->addStretch(1);
    column->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    // Comes after the layout is set, as QScrollArea requires, and before the fill is turned off,
    // because setWidget() turns it on.
    scroll->setWidget(content);
    // The scroll area fills what it holds with the window colour; the screen's colour is ours.
    content->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

void PosGateScaffold::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), controlTheme(this).scheme.surfaceContainerLow);
}

} // namespace kuvra
