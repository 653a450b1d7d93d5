/*
 * Joins the search field, the category chips and the product tiles to the providers of one scope.
 * Input goes one way: typing and chip taps change only the filter, and card taps and matched codes
 * change only the cart. Everything on screen is then refreshed from the providers' change signals,
 * so no handler updates the grid itself. refreshContent picks the page to show: spinner, failure,
 * empty or tiles. A typed code and a scanned one both end in onSubmitted, which looks through the
 * whole product list and not just the filtered one.
 */
#include "pos/presentation/widgets/product_grid.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_products.h"
#include "pos/application/product_filter.h"
#include "pos/ports/pos_image_loader.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/pos_failure_message.h"
#include "pos/presentation/pos_icons.h"
#include "pos/presentation/widgets/discard_later.h"
#include "pos/presentation/widgets/pos_glyph.h"
#include "pos/presentation/widgets/pos_spinner.h"
#include "pos/presentation/widgets/product_tiles.h"
#include "pos_strings.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "sync/detach.h"
#include "ui/atoms/app_chip.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/molecules/app_toast.h"
#include "ui/organisms/app_empty_state.h"

#include <QEvent>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

namespace kuvra {
namespace {

using namespace std::chrono_literals;

constexpr auto kAddToastDuration = 1400ms;
constexpr int kPaneMargin = 12;
constexpr int kChipHeight = 34;
constexpr int kChipGap = 8;
constexpr int kSearchIconBox = 20;
constexpr int kTrailingButton = 32;

// A state of the content area, centred with the pane's margin around it.
QWidget *centred(QWidget *child)
{
    // Made without a parent; the stacked widget it is added to takes ownership.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(kPaneMargin, kPaneMargin, kPaneMargin, kPaneMargin);
    layout->addStretch();
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

} // namespace

CartAddResult addProductToCart(QWidget *context, ProviderContainer &container, const PosProduct &product)
{
    // The cart alone decides whether the unit fits; the switch only chooses the message for its
    // answer, and the caller gets that answer back.
    const CartAddResult result = container.get(posCartProvider).add(product);
    const auto &texts = posStrings().current().products;
    switch (result) {
    case CartAddResult::added:
        showAppToast(context, texts.added.arg(product.name), AppAlertTone::success, kAddToastDuration);
        break;
    case CartAddResult::outOfStock:
        showAppToast(context, texts.addOutOfStock.arg(product.name), AppAlertTone::warning, kAddToastDuration);
        break;
    case CartAddResult::stockLimit:
        showAppToast(context, texts.stockLimit.arg(product.name, QString::number(product.stock)), AppAlertTone::warning,
                     kAddToastDuration);
        break;
    }
    return result;
}

// container_ must be declared before the other members, since they are initialised in declaration
// order and each reads from it. The shared pointers keep the providers' objects alive as long as
// the pane.
ProductGrid::ProductGrid(QWidget *parent)
    : QWidget(parent), container_(ProviderScope::sharedOf(parent)), products_(container_->read(posProductsProvider)),
      filtered_(container_->read(filteredProductsProvider)), categories_(container_->read(posCategoriesProvider)),
      filter_(container_->read(productFilterProvider)), cart_(container_->read(posCartProvider)),
      config_(container_->read(posConfigProvider)), hasScanner_(static_cast<bool>(container_->get(posScannerProvider)))
{
    setObjectName(QStringLiteral("product-grid"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(kPaneMargin, kPaneMargin, kPaneMargin, kPaneMargin);
    topLayout->setSpacing(10);
    topLayout->addWidget(buildSearchField());

    auto *chipScroll = new QScrollArea(top);
    chipScroll->setObjectName(QStringLiteral("categories"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(kChipHeight);
    chipScroll->setWidgetResizable(true);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipRow_ = new QWidget;
    chipLayout_ = new QHBoxLayout(chipRow_);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(kChipGap);
    // The stretch takes the free width and keeps the chips at the left; rebuildChips inserts them
    // in front of it.
    chipLayout_->addStretch();
    chipScroll->setWidget(chipRow_);
    // The row shows the pane behind it (setWidget turns filling on).
    chipRow_->setAutoFillBackground(false);
    topLayout->addWidget(chipScroll);
    layout->addWidget(top);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    content_ = new QStackedWidget(this);
    content_->setObjectName(QStringLiteral("product-content"));
    spinner_ = centred(new PosSpinner(36));
    spinner_->setObjectName(QStringLiteral("products-loading"));
    content_->addWidget(spinner_);
    const auto &texts = posStrings().current().products;
    auto *empty = new AppEmptyState(pos_icons::box, texts.emptyTitle, texts.emptyMessage);
    empty_ = centred(empty);
    empty_->setObjectName(QStringLiteral("products-empty"));
    content_->addWidget(empty_);
    std::shared_ptr<PosImageLoader> loader = container_->read(posImageLoaderProvider);
    // Both callbacks capture this, which holds because the tiles are a descendant of the pane and
    // go with it. The quantity is looked up by product and variant, so two variants of one product
    // count separately.
    tiles_ = new ProductTiles(
        loader, [this](const PosProduct &product) { return cart_->cart()->qtyOf(product.id, product.variantId); },
        [this](const PosProduct &product) { addProductToCart(this, *container_, product); });
    tiles_->setObjectName(QStringLiteral("product-tiles"));
    // Set before the first refreshContent, so that the first cards are already bound with the
    // configured threshold.
    tiles_->setLowStockThreshold(config_->lowStockThreshold);
    content_->addWidget(tiles_);
    layout->addWidget(content_, 1);

    // The notifiers can outlive the pane; naming a receiver lets Qt drop each connection when that
    // receiver is destroyed.
    connect(products_.get(), &ChangeNotifier::changed, this, &ProductGrid::refreshContent);
    connect(filtered_.get(), &ChangeNotifier::changed, this, &ProductGrid::refreshContent);
    connect(categories_.get(), &ChangeNotifier::changed, this, &ProductGrid::rebuildChips);
    // The tiles aren't touched here: a new filter reaches them through the change signal of
    // filtered_.
    connect(filter_.get(), &ChangeNotifier::changed, this, [this] {
        refreshTrailing();
        refreshChipSelection();
    });
    connect(cart_.get(), &ChangeNotifier::changed, tiles_, &ProductTiles::refreshQuantities);

    // The signals report only later changes, so the state the providers hold already, such as a
    // category chosen earlier, is drawn once here. This has to follow the creation of all the
    // widgets that the three calls use.
    rebuildChips();
    refreshTrailing();
    refreshContent();
}

ProductGrid::~ProductGrid() = default;

// The icon and both buttons are children of the field itself and lie over it without a layout;
// placeSearchControls positions them. filter_ and hasScanner_ must be set before the call.
QWidget *ProductGrid::buildSearchField()
{
    const auto &texts = posStrings().current().products;
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(texts.searchHint);
    search_->setAccessibleName(texts.searchHint);
    search_->setFont(controlTheme(this).textTheme.bodyMedium.font());
    // Keeps the typed text clear of the controls laid over the field: 26 pixels at the left, 24 at
    // the right.
    search_->setTextMargins(kSearchIconBox + 6, 0, kTrailingButton - 8, 0);
    searchIcon_ = new PosGlyph(pos_icons::search, kSearchIconBox, [](const AppTheme &theme) {
        return theme.scheme.onSurfaceVariant;
    }, search_);
    searchIcon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    clear_ = new AppIconButton(pos_icons::close, [this] { search_->clear(); }, AppIconButtonVariant::ghost,
                               texts.clearSearch, search_);
    clear_->setObjectName(QStringLiteral("search-clear"));
    clear_->setDimension(kTrailingButton);
    std::function<void()> scan;
    // Without a scanner the function stays empty and the button gets no action. The scan is a
    // coroutine, so the tap only starts it and detach lets it run on by itself.
    if (hasScanner_)
        scan = [this] { detach(onScanTap(), "product scan"); };
    scan_ = new AppIconButton(pos_icons::barcodeScanner, std::move(scan), AppIconButtonVariant::ghost,
                              texts.scanTooltip, search_);
    scan_->setObjectName(QStringLiteral("search-scan"));
    scan_->setDimension(kTrailingButton);
    search_->installEventFilter(this);
    // Covers typing and clear() alike, so the clear button and a matched code reset the query by
    // this same path.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) { filter_->search(text); });
    connect(search_, &QLineEdit::returnPressed, this, [this] { onSubmitted(search_->text()); });
    return search_;
}

bool ProductGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The field's resize is the moment its size is known, and the controls laid over it must
    // follow. The event is only observed and still reaches the field.
    if (watched == search_ && event->type() == QEvent::Resize)
        placeSearchControls();
    return QWidget::eventFilter(watched, event);
}

void ProductGrid::placeSearchControls()
{
    const int middle = search_->height() / 2;
    searchIcon_->move(14, middle - kSearchIconBox / 2);
    // Both buttons get the same place, since refreshTrailing shows just one of them at a time. A
    // field 400 wide puts them at 400 - 32 - 6 = 362.
    const int x = search_->width() - kTrailingButton - 6;
    clear_->move(x, middle - kTrailingButton / 2);
    scan_->move(x, middle - kTrailingButton / 2);
}

void ProductGrid::refreshTrailing()
{
    // Asks the filter rather than the field, as the filter's signal is what triggers this.
    const bool hasQuery = !filter_->filter()->query.isEmpty();
    clear_->setVisible(hasQuery);
    scan_->setVisible(!hasQuery);
}

void ProductGrid::rebuildChips()
{
    // Deleted later: the tapped chip may be the one running now.
    for (AppChip *chip : std::as_const(chips_))
        discardLater(chip);
    chips_.clear();
    const auto addChip = [this](const QString &label, const QString &name, std::optional<QString> category) {
        auto *chip = new AppChip(label, false, [this, category] { filter_->selectCategory(category); }, chipRow_);
        chip->setObjectName(name);
        // The chip for all categories carries an invalid variant, so refreshChipSelection tells it
        // apart by this and not by its label.
        chip->setProperty("category", category ? QVariant(*category) : QVariant());
        chip->setFixedHeight(kChipHeight);
        // chips_ was emptied above, so the positions count from 0 and the new chips go ahead of
        // the stretch and of any discarded chip still in the layout.
        chipLayout_->insertWidget(static_cast<int>(chips_.size()), chip);
        chips_.append(chip);
    };
    addChip(posStrings().current().products.allCategories, QStringLiteral("category-all"), std::nullopt);
    for (const QString &category : categories_->value())
        addChip(category, QStringLiteral("category-") + category, category);
    // New chips start unselected, so the filter's current choice has to be applied again.
    refreshChipSelection();
}

void ProductGrid::refreshChipSelection()
{
    const std::optional<QString> &chosen = filter_->filter()->category;
    for (AppChip *chip : std::as_const(chips_)) {
        const QVariant category = chip->property("category");
        // With no category chosen only the chip for all is selected. With one chosen, that chip is
        // off and the others are compared by category; comparing an empty optional with a string
        // gives false.
        chip->setSelected(category.isNull() ? !chosen.has_value() : chosen == category.toString());
    }
}

void ProductGrid::refreshContent()
{
    const AsyncValue<QList<PosProduct>> &state = products_->state();
    // Loading and failure are dealt with before filtered_ is read, so an empty list there means
    // that nothing matched and not that nothing has loaded yet.
    if (state.isLoading()) {
        content_->setCurrentWidget(spinner_);
        return;
    }
    if (state.hasError()) {
        const auto &common = posStrings().current().common;
        // Each failure gets a new page, because the message depends on the error. The old page is
        // remembered so that the new one is on display before it is discarded.
        QWidget *old = error_;
        auto *failure = new AppEmptyState(pos_icons::errorOutline, common.loadFailed, posFailureMessage(state.error()),
                                          common.tryAgain, [this] { products_->refresh(); });
        error_ = centred(failure);
        error_->setObjectName(QStringLiteral("products-error"));
        content_->addWidget(error_);
        content_->setCurrentWidget(error_);
        // The old page may be the one whose button is running now.
        discardLater(old);
        return;
    }
    const QList<PosProduct> &shown = filtered_->value();
    if (shown.isEmpty()) {
        content_->setCurrentWidget(empty_);
        return;
    }
    // Both products_ and filtered_ call this, so one change can arrive twice; an equal list is not
    // set again, which saves a layout of the cards.
    if (tiles_->products() != shown)
        tiles_->setProducts(shown);
    content_->setCurrentWidget(tiles_);
}

void ProductGrid::onSubmitted(const QString &text)
{
    const QString code = text.trimmed();
    const AsyncValue<QList<PosProduct>> &state = products_->state();
    // While nothing is loaded the lookup runs over an empty list, because value() may be read only
    // when there is one.
    const QList<PosProduct> all = state.hasValue() ? state.value() : QList<PosProduct>();
    if (const std::optional<PosProduct> product = findByCode(all, code)) {
        addProductToCart(this, *container_, *product);
        // Clearing sends an empty query to the filter, so the grid isn't left narrowed to the
        // code, and the field is ready for the next one.
        search_->clear();
    } else if (!code.isEmpty() && filtered_->value().isEmpty()) {
        showAppToast(this, posStrings().current().products.codeNotFound.arg(code), AppAlertTone::warning);
    }
    // Hands the keyboard back to the field after each submission, so codes can be entered one
    // after another.
    search_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> ProductGrid::onScanTap()
{
    // The pane can be destroyed while the scan is awaited. Unlike this, the guarded pointer turns
    // null then, and it is tested before any member is used.
    QPointer<ProductGrid> alive(this);
    // The copy lives in the coroutine's frame, so the callable stays valid while the scan is
    // suspended.
    const PosScanner scanner = container_->get(posScannerProvider);
    if (!scanner)
        co_return;
    auto scanning = scanner(this);
    const std::optional<QString> code = co_await std::move(scanning);
    // No code means the scan ended without a result, and then the search field is left as it is.
    if (!alive || !code)
        co_return;
    onSubmitted(*code);
}

} // namespace kuvra
