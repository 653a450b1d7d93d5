/*
 * Stacks a caption over a box that paints its own outline and fill, with an icon and one or two
 * lines of text inside. The icon and texts are children of the box, not of the tile, so they lie
 * over what the box paints. The value's widget is the only one kept, because value() reads the
 * text back from it; the rest is left to Qt's parent ownership.
 */
#include "pos_info_tile.h"

#include "pos/presentation/widgets/pos_glyph.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kPadding = 12;
constexpr double kRadius = 12;

class TileBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.scheme.outline, 1));
        painter.setBrush(theme.scheme.surfaceContainerLow);
        // One call fills and outlines. The inset of 0.5 keeps the stroke of 1 inside the widget,
        // and the radius of 11.5 brings its outer edge to 12.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    }
};

// Shared by the caption and the detail line, so both stay the same muted colour; the caption adds
// its weight on top.
TextStyle mutedSmall(const AppTheme &theme, double pixels)
{
    return scaledTo(theme.textTheme.bodySmall, pixels).withColor(theme.scheme.onSurfaceVariant);
}

} // namespace

PosInfoTile::PosInfoTile(Inputs inputs, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *caption = new StyledText(inputs.label, [](const AppTheme &theme) {
        return mutedSmall(theme, 12).withWeight(600);
    }, this);
    caption->setObjectName(QStringLiteral("tile-label"));
    column->addWidget(caption);

    auto *box = new TileBox(this);
    box->setObjectName(QStringLiteral("tile-box"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(10);
    row->addWidget(new PosGlyph(inputs.icon, 18, [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; }, box),
                   0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    value_ = new StyledText(inputs.value, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodyMedium, 14).withWeight(600).withColor(theme.scheme.onSurface);
    }, box);
    value_->setObjectName(QStringLiteral("tile-value"));
    texts->addWidget(value_);
    // With no detail no widget is made, so neither an empty line nor the spacing of 2 is left
    // under the value.
    if (!inputs.detail.isEmpty()) {
        auto *detail = new StyledText(inputs.detail, [](const AppTheme &theme) { return mutedSmall(theme, 12); }, box);
        detail->setObjectName(QStringLiteral("tile-detail"));
        texts->addWidget(detail);
    }
    // The stretch gives the texts all the width that the icon leaves.
    row->addLayout(texts, 1);
    column->addWidget(box);
}

QString PosInfoTile::value() const { return value_->text(); }

} // namespace kuvra
