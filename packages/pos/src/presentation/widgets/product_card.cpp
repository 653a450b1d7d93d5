/*
 * Shows one product at a time on widgets that are made once and refilled. bind is the centre: it
 * stores the product, refills the texts and picture, replaces the stock badge if it differs, then
 * renews the tap action and the geometry. Whether the product is out of stock is derived from
 * product_ wherever it is needed, so colours, badge, tap action and background agree once bind has
 * run. The cart quantity is separate state: bind leaves it alone, so whoever reuses a card for
 * another product must also call setCartQty.
 */
#include "pos/presentation/widgets/product_card.h"

#include "pos/presentation/widgets/line_key.h"
#include "pos/presentation/widgets/pos_product_image.h"

#include "pos_strings.h"

#include "ui/atoms/control_theme.h"
#include "ui/atoms/count_badge.h"
#include "ui/atoms/status_badge.h"
#include "ui/atoms/styled_text.h"

#include <QPainter>
#include <QPainterPath>

namespace kuvra {
namespace {

constexpr int kPadding = 8;
constexpr int kTextGap = 6;
constexpr int kLineHeight = 18;
constexpr int kBadgeInset = 6;
constexpr double kRadius = 12;
constexpr double kImageRadius = 8;
constexpr double kTextPixels = 13;
constexpr double kFadedOpacity = 0.55;
// The cart's quantity is never capped on a card.
constexpr int kQtyBadgeMax = 1'000'000;

} // namespace

ProductCard::ProductCard(std::shared_ptr<PosImageLoader> loader, QWidget *parent)
    : TapTarget(parent), image_(new PosProductImage(std::move(loader), kImageRadius, this))
{
    image_->setObjectName(QStringLiteral("image"));
    // The style reads outOfStock() when it runs, not when it is made, so one function serves every
    // product bound later.
    name_ = new StyledText(QString(), [this](const AppTheme &theme) {
        const QColor color = outOfStock() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
        return scaledTo(theme.textTheme.bodyMedium, kTextPixels).withWeight(600).withColor(color);
    }, this);
    name_->setObjectName(QStringLiteral("name"));
    name_->setSingleLine(true);
    // Taps on the text must reach the card beneath, which is the tap target; the price and both
    // badges are set up the same way.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    price_ = new StyledText(QString(), [this](const AppTheme &theme) {
        const QColor color = outOfStock() ? theme.scheme.onSurfaceVariant : theme.scheme.primary;
        return scaledTo(theme.textTheme.bodyMedium, kTextPixels).withWeight(700).withColor(color);
    }, this);
    price_->setObjectName(QStringLiteral("price"));
    price_->setSingleLine(true);
    price_->setAttribute(Qt::WA_TransparentForMouseEvents);
    qtyBadge_ = new CountBadge(0, kQtyBadgeMax, this);
    qtyBadge_->setObjectName(QStringLiteral("qty-circle"));
    qtyBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    qtyBadge_->hide();
}

void ProductCard::bind(const PosProduct &product, std::int64_t lowStockThreshold)
{
    // Read before product_ is overwritten, because outOfStock() answers from product_.
    const bool wasOut = outOfStock();
    product_ = product;
    setObjectName(QStringLiteral("product-") + posLineKey(product.id, product.variantId));
    setText(product.name);
    setAccessibleName(product.name + QStringLiteral(", ") + rupiah(product.price));
    name_->setText(product.name);
    price_->setText(rupiah(product.price));
    image_->setProduct(product);
    image_->setDimmed(outOfStock());

    const auto &texts = posStrings().current().products;
    QString badge;
    StatusTone tone = StatusTone::danger;
    // Out of stock is tested first, since a stock of 0 would also pass a threshold of 0 or more.
    // With a threshold of 5, stock 0 gives the danger badge, 5 the warning badge and 6 none.
    if (outOfStock()) {
        badge = texts.outOfStock;
    } else if (product.stock <= lowStockThreshold) {
        badge = texts.lowStock.arg(QString::number(product.stock));
        tone = StatusTone::warning;
    }
    // A badge with the same text and tone is kept, so rebinding during a scroll doesn't recreate
    // it. An empty text removes the old badge and makes no new one.
    if (!stockBadge_ || stockBadge_->label() != badge || stockBadge_->tone() != tone) {
        delete stockBadge_;
        stockBadge_ = nullptr;
        if (!badge.isEmpty()) {
            stockBadge_ = new StatusBadge(badge, tone, this);
            stockBadge_->setObjectName(QStringLiteral("stock-badge"));
            stockBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A child made after its parent became visible stays hidden until it is shown
            // explicitly.
            stockBadge_->show();
        }
    }
    // The name and price colours depend on the stock state, which setText knows nothing of, so a
    // change of state asks for their repaint.
    if (wasOut != outOfStock()) {
        name_->update();
        price_->update();
    }
    refreshAction();
    placeChildren();
    update();
}

void ProductCard::setCartQty(std::int64_t qty)
{
    if (qty == cartQty_)
        return;
    cartQty_ = qty;
    // Capped in 64 bits before the cast, so a huge quantity can't wrap around in int.
    qtyBadge_->setCount(static_cast<int>(std::min<std::int64_t>(qty, kQtyBadgeMax)));
    qtyBadge_->setVisible(qty > 0);
    // The badge's size hint can change with its digits, so it is measured and placed again.
    placeChildren();
}

void ProductCard::setOnAdd(std::function<void(const PosProduct &)> onAdd)
{
    onAdd_ = std::move(onAdd);
    refreshAction();
}

void ProductCard::refreshAction()
{
    // Without stock or without a handler the tap action is empty. Both bind and setOnAdd come
    // through here, so they may be called in either order.
    if (outOfStock() || !onAdd_) {
        setOnTap({});
        return;
    }
    setOnTap([this] {
        // The handler may rebind or hide this card; it gets its own copy of the product.
        const PosProduct product = product_;
        const auto onAdd = onAdd_;
        onAdd(product);
    });
}

QString ProductCard::stockBadgeText() const { return stockBadge_ ? stockBadge_->label() : QString(); }

void ProductCard::resizeEvent(QResizeEvent *event)
{
    TapTarget::resizeEvent(event);
    placeChildren();
}

void ProductCard::placeChildren()
{
    const int inner = width() - 2 * kPadding;
    // What is left after the padding, two text lines and the gap: a card 200 high gives 200 - 16 -
    // 36 - 6 = 142. The name then starts at 156 and the price at 174, which leaves 8 below. A card
    // too low for all this gets a picture of height 0.
    const int imageHeight = std::max(0, height() - 2 * kPadding - 2 * kLineHeight - kTextGap);
    const QRect picture(kPadding, kPadding, inner, imageHeight);
    image_->setGeometry(picture);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the first row
    // below it; right() needs the same further down.
    name_->setGeometry(kPadding, picture.bottom() + 1 + kTextGap, inner, kLineHeight);
    price_->setGeometry(kPadding, name_->geometry().bottom() + 1, inner, kLineHeight);
    if (stockBadge_) {
        const QSize hint = stockBadge_->sizeHint();
        // A long badge text is cut to the picture's width less both insets, so the badge doesn't
        // run out over the left edge.
        const int badgeWidth = std::min(hint.width(), std::max(0, inner - 2 * kBadgeInset));
        const int left = picture.right() + 1 - kBadgeInset - badgeWidth;
        stockBadge_->setGeometry(left, picture.top() + kBadgeInset, badgeWidth, hint.height());
    }
    const QSize qty = qtyBadge_->sizeHint();
    qtyBadge_->setGeometry(picture.left() + kBadgeInset, picture.top() + kBadgeInset, qty.width(), qty.height());
}

void ProductCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards centres the one pixel border on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = theme.tokens.card;
    if (outOfStock())
        fill = blendOver(theme.tokens.card, kFadedOpacity, theme.pageBackground);
    painter.setPen(QPen(theme.scheme.outlineVariant, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, kRadius - 0.5, kRadius - 0.5);
    if (highlighted()) {
        QPainterPath shape;
        shape.addRoundedRect(box, kRadius, kRadius);
        painter.fillPath(shape, overlayOf(theme.scheme.onSurface));
    }
}

} // namespace kuvra
