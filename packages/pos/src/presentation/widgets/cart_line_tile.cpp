/*
 * Draws one cart line as a face laid over a delete background and turns input into three
 * callbacks; it changes nothing in the cart itself. bind fills in the texts and builds the minus
 * and plus actions around the quantity it is given, so a changed line has to be bound again.
 * Press, move and release share pressedAt_, swiping_ and offset_: the press stores the point, a
 * move to the left may start a swipe, and the release decides between removing, sliding back and a
 * tap.
 */
#include "pos/presentation/widgets/cart_line_tile.h"

#include "pos/presentation/pos_icons.h"
#include "pos/presentation/widgets/line_key.h"
#include "pos_strings.h"

#include "ui/atoms/accessible_role.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/status_badge.h"
#include "ui/atoms/styled_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kQtyButton = 32;
constexpr double kQtyRadius = 8;
constexpr double kQtyIconPixels = 18;
constexpr double kDisabledIconOpacity = 0.4;
constexpr double kRadius = 12;
constexpr int kPadding = 12;
// Movement below this is still a tap; a swipe past this share of the width removes the line.
constexpr int kSwipeSlop = 8;
// On a tile 380 pixels wide the limit is 152: a release at 152 slides back, one at 153 removes the
// line.
constexpr double kDismissShare = 0.4;

// The tile's face: the line on the card colour, moved left while swiped.
class Face final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = controlTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.scheme.outlineVariant, 1));
        painter.setBrush(theme.tokens.card);
        // The half-pixel inset keeps the whole one-pixel outline inside the widget, and the radius
        // shrinks by the same half so that the outer edge still curves at 12.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    }
};

} // namespace

QtyButton::QtyButton(char16_t icon, QWidget *parent) : TapTarget(parent), icon_(icon)
{
    setFixedSize(kQtyButton, kQtyButton);
}

void QtyButton::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(theme.scheme.outlineVariant, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, kQtyRadius - 0.5, kQtyRadius - 0.5);
    // The highlight is filled over the full box after the outline, and the icon is drawn last so
    // that the tint does not cover it.
    if (highlighted()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kQtyRadius, kQtyRadius);
        painter.fillPath(shape, overlayOf(theme.scheme.onSurface));
    }
    QColor color = theme.scheme.onSurface;
    if (!hasAction()) {
        color = theme.scheme.onSurfaceVariant;
        // Set only after the outline is drawn, so that the icon alone fades.
        painter.setOpacity(kDisabledIconOpacity);
    }
    drawIcon(painter, QRectF(rect()), icon_, color, kQtyIconPixels);
}

CartLineTile::CartLineTile(Actions actions, QWidget *parent)
    : QWidget(parent), actions_(std::move(actions)), face_(new Face(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Return opens the line's discount, from the keyboard and from assistive technology alike.
    makeActivatable(this);
    // The layout belongs to the face, not to the tile, so the texts and buttons travel with a
    // swipe. The tile itself has no layout, which is why it sizes the face and answers the size
    // questions by hand.
    auto *row = new QHBoxLayout(face_);
    row->setContentsMargins(kPadding, 10, kPadding, 10);
    row->setSpacing(8);

    auto *about = new QVBoxLayout;
    about->setSpacing(4);
    name_ = new StyledText(QString(), [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodyMedium, 14).withWeight(700);
    }, face_);
    name_->setObjectName(QStringLiteral("line-name"));
    name_->setMaxLines(2);
    about->addWidget(name_);
    priceRow_ = new QWidget(face_);
    auto *priceLayout = new QHBoxLayout(priceRow_);
    priceLayout->setContentsMargins(0, 0, 0, 0);
    priceLayout->setSpacing(6);
    price_ = new StyledText(QString(), [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodySmall, 12.5).withColor(theme.scheme.onSurfaceVariant);
    }, priceRow_);
    price_->setObjectName(QStringLiteral("line-price"));
    price_->setSingleLine(true);
    priceLayout->addWidget(price_);
    priceLayout->addStretch();
    about->addWidget(priceRow_);
    row->addLayout(about, 1);

    const auto &texts = posStrings().current().cart;
    minus_ = new QtyButton(pos_icons::remove, face_);
    minus_->setObjectName(QStringLiteral("line-minus"));
    minus_->setAccessibleName(texts.lessOne);
    row->addWidget(minus_, 0, Qt::AlignVCenter);
    qty_ = new StyledText(QString(), [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodyMedium, 14).withWeight(700);
    }, face_);
    qty_->setObjectName(QStringLiteral("line-qty"));
    qty_->setSingleLine(true);
    qty_->setAlignment(Qt::AlignHCenter);
    // A fixed width keeps minus and plus in place when the quantity goes from 9 to 10.
    qty_->setFixedWidth(32);
    row->addWidget(qty_, 0, Qt::AlignVCenter);
    plus_ = new QtyButton(pos_icons::add, face_);
    plus_->setObjectName(QStringLiteral("line-plus"));
    plus_->setAccessibleName(texts.moreOne);
    row->addWidget(plus_, 0, Qt::AlignVCenter);
    total_ = new StyledText(QString(), [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.bodyMedium, 14).withWeight(700);
    }, face_);
    total_->setObjectName(QStringLiteral("line-total"));
    total_->setSingleLine(true);
    total_->setAlignment(Qt::AlignRight);
    total_->setMinimumWidth(84);
    row->addWidget(total_, 0, Qt::AlignVCenter);
}

// Safe to repeat on a living tile: texts are overwritten, the badge is replaced only when its
// label differs, and both button actions are set anew.
void CartLineTile::bind(const PosCartLine &line, std::optional<std::int64_t> stock)
{
    line_ = line;
    stock_ = stock;
    setObjectName(QStringLiteral("line-") + posLineKey(line.productId, line.variantId));
    setAccessibleName(line.name);
    name_->setText(line.name);
    price_->setText(rupiah(line.unitPrice));
    qty_->setText(QString::number(line.qty));
    total_->setText(rupiah(line.net()));

    const Money discount = line.discountAmount();
    // An empty text stands for no discount, so the one comparison below covers a badge that
    // appears, changes or goes.
    const QString badge = discount > 0 ? QStringLiteral("-") + rupiah(discount) : QString();
    if (!discountBadge_ || discountBadge_->label() != badge) {
        delete discountBadge_;
        discountBadge_ = nullptr;
        if (!badge.isEmpty()) {
            discountBadge_ = new StatusBadge(badge, StatusTone::success, priceRow_);
            discountBadge_->setObjectName(QStringLiteral("line-discount"));
            // Index 1 is between the price and the stretch, so the badge sits right beside the
            // price. The cast relies on the constructor giving priceRow_ a QHBoxLayout.
            static_cast<QHBoxLayout *>(priceRow_->layout())->insertWidget(1, discountBadge_);
        }
    }

    const std::int64_t qty = line.qty;
    // The quantity is captured by value. Lowering sends no limit: with 5 in the cart and 3 in
    // stock, minus asks for 4. At 1 it asks for 0 and leaves the outcome to the callback.
    minus_->setOnTap([this, qty] { actions_.setQty(qty - 1, std::nullopt); });
    // With 5 in stock, plus still works at 4 and loses its action at 5. An unknown stock sets no
    // limit.
    const bool atLimit = stock && qty >= *stock;
    if (atLimit)
        plus_->setOnTap({});
    else
        plus_->setOnTap([this, qty, stock] { actions_.setQty(qty + 1, stock); });
    // New texts or a badge can change the height the tile needs, so the parent layout has to ask
    // again.
    updateGeometry();
}

QSize CartLineTile::sizeHint() const { return face_->layout()->sizeHint(); }

int CartLineTile::heightForWidth(int width) const
{
    QLayout *layout = face_->layout();
    return layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
}

void CartLineTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The face is in no layout, so it must follow each resize here; a swipe under way keeps its
    // offset.
    placeFace();
}

// Only the position depends on the swipe. The size stays that of the tile, so the contents are not
// squeezed as the face moves out.
void CartLineTile::placeFace() { face_->setGeometry(offset_, 0, width(), height()); }

void CartLineTile::paintEvent(QPaintEvent *)
{
    // At rest the face covers the tile, so there is no background to draw.
    if (offset_ >= 0)
        return;
    // Behind the swiped face: the error colour with a delete icon where the face has left.
    const AppTheme &theme = controlTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(shape, theme.scheme.error);
    const QRectF uncovered(width() + offset_, 0, -offset_, height());
    const QRectF iconBox = QRectF(width() - 56, 0, 56, height()).intersected(uncovered.adjusted(-56, 0, 0, 0));
    drawIcon(painter, iconBox, pos_icons::deleteOutline, theme.scheme.onError, 22);
}

void CartLineTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Kept in the tile's coordinates. The tile stands still while its face moves, so distances
    // measured from this point stay true during the swipe.
    pressedAt_ = event->position().toPoint();
    swiping_ = false;
    event->accept();
}

void CartLineTile::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressedAt_)
        return QWidget::mouseMoveEvent(event);
    const int dx = event->position().toPoint().x() - pressedAt_->x();
    // A dx of -8 is still a tap, -9 starts the swipe. From then on swiping_ holds until the
    // release, even if the pointer comes back.
    if (!swiping_ && dx < -kSwipeSlop)
        swiping_ = true;
    if (swiping_) {
        // Capped at 0, so the face never moves to the right of its place.
        offset_ = std::min(0, dx);
        placeFace();
        update();
    }
    event->accept();
}

void CartLineTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (!pressedAt_ || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const bool wasSwipe = swiping_;
    // Counts both directions together: 5 across and 4 down make 9, too far for a tap. A drag to
    // the right or downwards therefore does nothing.
    const bool moved = (at - *pressedAt_).manhattanLength() > kSwipeSlop;
    // The gesture is cleared before a callback runs, so whatever the callback sets off finds no
    // press pending.
    pressedAt_.reset();
    swiping_ = false;
    event->accept();
    if (wasSwipe) {
        if (-offset_ > width() * kDismissShare) {
            // The tile stays out of view until the cart drops it.
            offset_ = -width();
            placeFace();
            // Last step on purpose: the callback can lead the cart panel to drop this tile, so
            // nothing of it is used afterwards.
            actions_.remove();
            return;
        }
        offset_ = 0;
        placeFace();
        update();
        return;
    }
    if (!moved && rect().contains(at))
        actions_.edit();
}

void CartLineTile::keyPressEvent(QKeyEvent *event)
{
    // The keyboard reaches the same callbacks without the gesture state; Delete removes the line
    // with no swipe shown. Other keys go on to the base class.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        actions_.edit();
        return;
    case Qt::Key_Delete:
        actions_.remove();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace kuvra
