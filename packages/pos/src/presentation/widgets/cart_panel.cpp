/*
 * Shows the cart with its discounts and totals, and sends edits to the cart controller. The
 * constructor reads the controllers from the provider container, builds the widgets, connects to
 * the changed signals and then fills everything once. After that, edits go to cart_, and the
 * refresh methods redraw their own part from current state when a signal arrives. Tiles are
 * matched to cart lines by key, so a line that stays keeps its widget. Without an open shift the
 * content is disabled and lies under the gate.
 */
#include "pos/presentation/widgets/cart_panel.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_products.h"
#include "pos/application/pos_session_controller.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/pos_icons.h"
#include "pos/presentation/widgets/cart_line_tile.h"
#include "pos/presentation/widgets/discard_later.h"
#include "pos/presentation/widgets/discount_editor.h"
#include "pos/presentation/widgets/line_key.h"
#include "pos/presentation/widgets/order_discount_row.h"
#include "pos/presentation/widgets/pos_glyph.h"
#include "pos/presentation/widgets/shift_gate_overlay.h"
#include "pos/presentation/widgets/total_row.h"
#include "pos_strings.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "sync/detach.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/count_badge.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_bottom_sheet.h"
#include "ui/organisms/app_empty_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace kuvra {
namespace {

constexpr int kCountMax = 99;
constexpr int kMargin = 12;
constexpr int kLineGap = 8;

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// The controllers are read through container_, so container_ has to be declared before them in the
// class: members are initialised in order of declaration, whatever the order written here. The
// container is looked up from the parent, as the panel itself is still being built.
CartPanel::CartPanel(std::function<void()> onPay, QWidget *parent)
    : QWidget(parent), onPay_(std::move(onPay)), container_(ProviderScope::sharedOf(parent)),
      cart_(container_->read(posCartProvider)), totals_(container_->read(posCartTotalsProvider)),
      products_(container_->read(posProductsProvider)), session_(container_->read(posSessionProvider)),
      config_(container_->read(posConfigProvider))
{
    setObjectName(QStringLiteral("cart-panel"));
    const auto &texts = posStrings().current().cart;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    outer->addWidget(content_);
    auto *layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());
    layout->addWidget(divider(content_));

    body_ = new QStackedWidget(content_);
    auto *emptyPage = new QWidget;
    auto *emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    emptyLayout->addStretch();
    auto *emptyState = new AppEmptyState(pos_icons::cart, texts.emptyTitle, texts.emptyMessage);
    emptyLayout->addWidget(emptyState, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    empty_ = emptyPage;
    empty_->setObjectName(QStringLiteral("cart-empty"));
    // The order of adding counts: the empty page gets index 0 and the list index 1, and
    // refreshLines switches by these numbers.
    body_->addWidget(empty_);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("cart-lines"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    lineList_ = new QWidget;
    lineLayout_ = new QVBoxLayout(lineList_);
    lineLayout_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    lineLayout_->setSpacing(kLineGap);
    // The stretch stays last and pushes the tiles to the top; refreshLines inserts them in front
    // of it, from index 0.
    lineLayout_->addStretch();
    scroll->setWidget(lineList_);
    // The list shows the panel behind it (setWidget turns filling on).
    lineList_->setAutoFillBackground(false);
    body_->addWidget(scroll);
    // Only the list has a stretch factor, so it takes the spare height and the discount and totals
    // stay at the bottom.
    layout->addWidget(body_, 1);

    orderDiscountBox_ = new QWidget(content_);
    auto *discountLayout = new QVBoxLayout(orderDiscountBox_);
    discountLayout->setContentsMargins(kMargin, 4, kMargin, 8);
    discountLayout->setSpacing(6);
    layout->addWidget(orderDiscountBox_);
    layout->addWidget(divider(content_));
    layout->addWidget(buildTotals());

    // A child of the panel and not of content_, so it stays enabled when refreshGate disables the
    // content.
    gate_ = new ShiftGateOverlay(this);

    // The totals are left out here because they come from totals_, which has a signal of its own.
    connect(cart_.get(), &ChangeNotifier::changed, this, [this] {
        refreshLines();
        refreshOrderDiscount();
    });
    connect(totals_.get(), &ChangeNotifier::changed, this, &CartPanel::refreshTotals);
    // A new product list can change the stock, and with it the limit bound into each tile's plus
    // button.
    connect(products_.get(), &ChangeNotifier::changed, this, &CartPanel::refreshLines);
    // The totals are refreshed too, because whether the pay button has an action depends on the
    // shift.
    connect(session_.get(), &ChangeNotifier::changed, this, [this] {
        refreshGate();
        refreshTotals();
    });
    // The signals report later changes only, so the state found at construction is shown by these
    // calls.
    refreshLines();
    refreshOrderDiscount();
    refreshTotals();
    refreshGate();
}

CartPanel::~CartPanel() = default;

QWidget *CartPanel::buildTitleBar()
{
    const auto &texts = posStrings().current().cart;
    auto *bar = new QWidget(content_);
    bar->setObjectName(QStringLiteral("cart-title"));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, kMargin, 0);
    row->setSpacing(8);
    const auto iconColor = [](const AppTheme &theme) { return theme.scheme.onSurface; };
    row->addWidget(new PosGlyph(pos_icons::cart, 20, iconColor, bar));
    auto *title = new StyledText(texts.title, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.titleMedium, 16).withWeight(700);
    }, bar);
    title->setObjectName(QStringLiteral("title"));
    title->setSingleLine(true);
    // Maximum stops the title from growing past its text, so the count stands right after it and
    // the stretch takes the rest.
    title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(title);
    count_ = new CountBadge(0, kCountMax, bar);
    count_->setObjectName(QStringLiteral("cart-count"));
    row->addWidget(count_);
    row->addStretch();
    clear_ = new AppButton(texts.clear, [this] { cart_->clear(); }, AppButtonVariant::ghost, AppButtonSize::small, bar);
    clear_->setObjectName(QStringLiteral("cart-clear"));
    row->addWidget(clear_);
    return bar;
}

QWidget *CartPanel::buildTotals()
{
    const auto &texts = posStrings().current().cart;
    auto *box = new QWidget(content_);
    box->setObjectName(QStringLiteral("cart-totals"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(6);
    subtotal_ = new TotalRow(texts.subtotal, false, false, TotalRow::ValueColor::normal, box);
    subtotal_->setObjectName(QStringLiteral("total-subtotal"));
    discount_ = new TotalRow(texts.discount, false, false, TotalRow::ValueColor::success, box);
    discount_->setObjectName(QStringLiteral("total-discount"));
    // The percentage goes into the label once, here; refreshTotals sets only the amount.
    const QString taxLabel = texts.tax.arg(QString::number(config_->taxPercent));
    tax_ = new TotalRow(taxLabel, false, true, TotalRow::ValueColor::normal, box);
    tax_->setObjectName(QStringLiteral("total-tax"));
    total_ = new TotalRow(texts.total, true, false, TotalRow::ValueColor::normal, box);
    total_->setObjectName(QStringLiteral("total-total"));
    column->addWidget(subtotal_);
    column->addWidget(discount_);
    column->addWidget(tax_);
    column->addSpacing(2);
    column->addWidget(divider(box));
    column->addSpacing(2);
    column->addWidget(total_);
    column->addSpacing(8);
    // Starts with no label and no action; refreshTotals supplies both.
    pay_ = new AppButton(QString(), {}, AppButtonVariant::primary, AppButtonSize::large, box);
    pay_->setObjectName(QStringLiteral("pos-pay"));
    pay_->setIcon(pos_icons::payment);
    pay_->setExpand(true);
    column->addWidget(pay_);
    return box;
}

// True only for a shift that exists and has the status open; no shift and any other status count
// alike as closed. The local shared_ptr keeps the session alive while it is read.
bool CartPanel::shiftOpen() const
{
    const std::shared_ptr<const PosSession> session = session_->session();
    return session->shift && session->shift->status == ShiftStatus::open;
}

// None means unknown, not zero: it comes back while the list has no value or when no product
// matches both product and variant, and the tile then sets no upper limit.
std::optional<std::int64_t> CartPanel::stockOf(const PosCartLine &line) const
{
    const AsyncValue<QList<PosProduct>> &state = products_->state();
    if (!state.hasValue())
        return std::nullopt;
    for (const PosProduct &product : state.value()) {
        if (isLineOf(line, product.id, product.variantId))
            return product.stock;
    }
    return std::nullopt;
}

// Matches tiles to lines by key. Each line takes its tile out of tiles_ or gets a new one, so what
// remains in tiles_ has no line any more. With tiles A, B, C and a cart of A, C, only B is left
// over and discarded, while A and C keep their widgets and any focus in them.
void CartPanel::refreshLines()
{
    const std::shared_ptr<const PosCart> cart = cart_->cart();
    QHash<QString, CartLineTile *> kept;
    QList<CartLineTile *> ordered;
    for (const PosCartLine &line : cart->lines) {
        const QString key = posLineKey(line.productId, line.variantId);
        CartLineTile *tile = tiles_.take(key);
        if (!tile) {
            // The callbacks outlive this loop and the cart snapshot that line refers to, so they
            // hold copies of the ids.
            const QString productId = line.productId;
            const std::optional<QString> variantId = line.variantId;
            tile = new CartLineTile(
                {.setQty = [this, productId, variantId](std::int64_t qty, std::optional<std::int64_t> maxStock) {
                     cart_->setQty(productId, variantId, qty, maxStock);
                 },
                 .remove = [this, productId, variantId] { cart_->remove(productId, variantId); },
                 .edit = [this, productId, variantId] {
                     // The line is looked up at the moment of the tap, because its discount may
                     // have changed since the tile was made. If it has gone, nothing opens.
                     for (const PosCartLine &current : cart_->cart()->lines) {
                         if (isLineOf(current, productId, variantId)) {
                             detach(editDiscount(current), "line discount");
                             return;
                         }
                     }
                 }},
                lineList_);
        }
        // Kept tiles are bound again as well, since their buttons hold the old quantity and stock.
        tile->bind(line, stockOf(line));
        kept.insert(key, tile);
        ordered.append(tile);
    }
    // What is left has gone from the cart; it may be the tile whose swipe or button runs now.
    for (CartLineTile *gone : std::as_const(tiles_))
        discardLater(gone);
    // kept now holds exactly the tiles in use and becomes the map for the next pass.
    tiles_ = std::move(kept);
    for (int i = 0; i < ordered.size(); ++i) {
        // A new tile is not in the layout yet, so indexOf gives -1 and it is inserted. A tile
        // already in its place is not touched, so a mere change of quantity moves nothing.
        if (lineLayout_->indexOf(ordered.at(i)) != i) {
            lineLayout_->removeWidget(ordered.at(i));
            lineLayout_->insertWidget(i, ordered.at(i));
        }
        // A child made after its parent is on screen starts hidden.
        ordered.at(i)->show();
    }
    body_->setCurrentIndex(cart->isEmpty() ? 0 : 1);
    clear_->setVisible(!cart->isEmpty());
}

void CartPanel::refreshOrderDiscount()
{
    const std::shared_ptr<const PosCart> cart = cart_->cart();
    if (cart->isEmpty()) {
        // The row and its open state go with the last line.
        discardLater(std::exchange(orderDiscountRow_, nullptr));
        // The exchange clears the member in the same step, so the next first line gets a new row
        // with its editor closed.
        discardLater(std::exchange(orderDiscountEditor_, nullptr));
        orderDiscountBox_->hide();
        return;
    }
    if (!orderDiscountRow_) {
        orderDiscountRow_ = new OrderDiscountRow([this] { toggleOrderDiscountEditor(); }, orderDiscountBox_);
        orderDiscountBox_->layout()->addWidget(orderDiscountRow_);
    }
    // Only the row is updated. An open editor is left alone, because its own edits change the cart
    // and lead back here; rebuilding it would take it away during input.
    orderDiscountRow_->setDiscount(cart->orderDiscount);
    orderDiscountBox_->show();
}

// Opens the editor under the row or closes it, with orderDiscountEditor_ itself as the open state.
// It uses the row unchecked, which holds because the row's own callback is the caller.
void CartPanel::toggleOrderDiscountEditor()
{
    if (orderDiscountEditor_) {
        discardLater(std::exchange(orderDiscountEditor_, nullptr));
        orderDiscountRow_->setOpen(false);
        return;
    }
    // This editor writes each discount it reports straight to the cart, whereas the one for a line
    // hands its result back through the bottom sheet.
    orderDiscountEditor_ = new DiscountEditor(cart_->cart()->orderDiscount, true,
                                              [this](const Discount &discount) { cart_->setOrderDiscount(discount); },
                                              orderDiscountBox_);
    orderDiscountEditor_->setObjectName(QStringLiteral("order-discount-editor"));
    orderDiscountBox_->layout()->addWidget(orderDiscountEditor_);
    orderDiscountRow_->setOpen(true);
}

void CartPanel::refreshTotals()
{
    const CartTotals &totals = totals_->value();
    const auto &texts = posStrings().current().cart;
    // The 64-bit count is capped before the cast: 3,000,000,000 would not fit a 32-bit int.
    count_->setCount(static_cast<int>(std::min<std::int64_t>(totals.itemCount, 1'000'000)));
    count_->setVisible(totals.itemCount > 0);
    subtotal_->setValue(rupiah(totals.subtotal));
    discount_->setValue(QStringLiteral("-") + rupiah(totals.discountAmount));
    discount_->setVisible(totals.discountAmount > 0);
    tax_->setValue(rupiah(totals.tax));
    total_->setValue(rupiah(totals.total));
    pay_->setLabel(texts.payPrefix + rupiah(totals.total));
    // Paying needs both a line in the cart and an open shift; otherwise the button gets an empty
    // function.
    const bool canPay = !cart_->cart()->isEmpty() && shiftOpen();
    pay_->setOnPressed(canPay ? std::function<void()>([this] {
        // Calling an empty std::function would throw, so a panel made without onPay ignores the
        // press.
        if (onPay_)
            onPay_();
    })
                              : std::function<void()>());
}

void CartPanel::refreshGate()
{
    const bool open = shiftOpen();
    gate_->setVisible(!open);
    // Covering the content stops the mouse only; disabling it also keeps keyboard focus away from
    // the buttons below.
    content_->setEnabled(open);
    if (!open) {
        // The gate is in no layout, so it is sized here and in resizeEvent, then raised above its
        // sibling content_.
        gate_->setGeometry(rect());
        gate_->raise();
    }
}

void CartPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    gate_->setGeometry(rect());
}

// The line is taken by value: the coroutine outlives the loop in the edit callback, where it was a
// reference into the cart.
QCoro::Task<void> CartPanel::editDiscount(PosCartLine line)
{
    // The panel can be destroyed while the sheet is open, so after the wait this pointer is tested
    // before any member is used.
    QPointer<CartPanel> alive(this);
    auto *editor = new DiscountEditor(line.discount, false);
    editor->setObjectName(QStringLiteral("line-discount-editor"));
    const QString title = posStrings().current().cart.itemDiscount + QStringLiteral(" · ") + line.name;
    auto showing = showAppBottomSheet(this, title, editor);
    const std::optional<QVariant> chosen = co_await std::move(showing);
    // No value means that the sheet ended without a choice; in that case, as with a value of
    // another type, the discount stays as it was.
    if (!alive || !chosen || !chosen->canConvert<Discount>())
        co_return;
    cart_->setLineDiscount(line.productId, line.variantId, chosen->value<Discount>());
}

} // namespace kuvra
