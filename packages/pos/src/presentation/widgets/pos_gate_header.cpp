/*
 * Lays out a band of an icon square, two stacked texts and an optional trailing widget, and paints
 * the line along its bottom edge. The square keeps no icon or colour of its own: it asks the
 * header on each paint, so accent() is the one place that picks the colour. The texts are not
 * stored apart either; title() and subtitle() read them back from the text widgets.
 */
#include "pos_gate_header.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kPaddingH = 20;
constexpr int kPaddingV = 18;
constexpr int kSquare = 40;
constexpr double kSquareRadius = 10;
constexpr double kIconPixels = 22;
constexpr int kGap = 12;
constexpr double kTitlePixels = 17;
constexpr double kSubtitlePixels = 12.5;

// The tinted square with the icon in the accent colour.
class IconSquare final : public QWidget {
public:
    IconSquare(const PosGateHeader *header, QWidget *parent) : QWidget(parent), header_(header)
    {
        setObjectName(QStringLiteral("header-icon"));
        setFixedSize(kSquare, kSquare);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        const QColor accent = header_->accent();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.colors.tintOf(accent));
        painter.drawRoundedRect(QRectF(rect()), kSquareRadius, kSquareRadius);
        drawIcon(painter, QRectF(rect()), header_->icon(), accent, kIconPixels);
    }

private:
    const PosGateHeader *header_;
};

} // namespace

PosGateHeader::PosGateHeader(Inputs inputs, QWidget *parent)
    : QWidget(parent), icon_(inputs.icon), accent_(std::move(inputs.accent))
{
    auto *row = new QHBoxLayout(this);
    // One more pixel at the bottom for the line.
    row->setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV + 1);
    row->setSpacing(kGap);
    // The header is passed twice, as the source of icon and accent and as the Qt parent. Being a
    // child, the square is deleted along with the header it points to.
    row->addWidget(new IconSquare(this, this), 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new StyledText(inputs.title, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.titleMedium, kTitlePixels).withWeight(700).withColor(theme.scheme.onSurface);
    }, this);
    title_->setObjectName(QStringLiteral("header-title"));
    subtitle_ = new StyledText(inputs.subtitle, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodySmall, kSubtitlePixels).withColor(theme.scheme.onSurfaceVariant);
    }, this);
    subtitle_->setObjectName(QStringLiteral("header-subtitle"));
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    // Adding it to the layout makes this header its parent and so its owner. Without one, the
    // texts run to the end margin.
    if (inputs.trailing)
        row->addWidget(inputs.trailing, 0, Qt::AlignTop);
}

QString PosGateHeader::title() const { return title_->text(); }

QString PosGateHeader::subtitle() const { return subtitle_->text(); }

QColor PosGateHeader::accent() const
{
    const AppTheme &theme = controlTheme(this);
    // An empty function must not be called, as std::function would throw, so it is tested first.
    return accent_ ? accent_(theme) : theme.scheme.primary;
}

void PosGateHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The last row of pixels: a header 80 high gets its line at y 79, inside the extra pixel of
    // the bottom margin and so clear of the children.
    painter.fillRect(QRect(0, height() - 1, width(), 1), controlTheme(this).scheme.outline);
}

} // namespace kuvra
