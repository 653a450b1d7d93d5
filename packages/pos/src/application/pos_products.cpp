/*
 * Keeps a branch's active products from a live store subscription and derives a category list and
 * a filtered list from them. The handlers set up in subscribe() update the state, and for a list
 * also latest_, then notify; the derived notifiers recompute from latest() and notify only when
 * their own value differs. A failure or a refresh changes the state but not latest_, so the
 * derived lists keep the last products.
 */
#include "pos/application/pos_products.h"

#include "pos/application/product_filter.h"
#include "pos/ports/pos_ports.h"

#include "core/providers/provider_container.h"

#include <algorithm>

namespace kuvra {

PosProducts::PosProducts(std::shared_ptr<PosRepository> repository, QString branchId, QObject *parent)
    : ChangeNotifier(parent), repository_(std::move(repository)), branchId_(std::move(branchId))
{
    subscribe();
}

void PosProducts::refresh()
{
    state_ = AsyncValue<QList<PosProduct>>::loading();
    subscribe();
    notifyListeners();
}

void PosProducts::subscribe()
{
    // The new subscription is made first; the assignment then destroys the old one, which also
    // ends its connections, so a single subscription feeds the state.
    subscription_ = repository_->watchProducts(branchId_);
    connect(subscription_.get(), &ProductSubscription::productsChanged, this, [this](const QList<PosProduct> &products) {
        QList<PosProduct> active;
        std::copy_if(products.begin(), products.end(), std::back_inserter(active),
                     [](const PosProduct &product) { return product.active; });
        // Must come before the next line, which moves the list away.
        latest_ = active;
        state_ = AsyncValue<QList<PosProduct>>::data(std::move(active));
        notifyListeners();
    });
    connect(subscription_.get(), &ProductSubscription::failed, this, [this](std::exception_ptr error) {
        state_ = AsyncValue<QList<PosProduct>>::error(std::move(error));
        notifyListeners();
    });
}

const Provider<PosProducts> posProductsProvider(QStringLiteral("posProductsProvider"), [](ProviderContainer &container) {
    return std::make_shared<PosProducts>(container.read(posRepositoryProvider), container.read(posConfigProvider)->branchId);
});

PosCategories::PosCategories(std::shared_ptr<PosProducts> products, QObject *parent)
    : ChangeNotifier(parent), products_(std::move(products))
{
    const auto recompute = [this] {
        QStringList categories;
        for (const PosProduct &product : products_->latest()) {
            // A product without a category adds nothing, and one already in the list is skipped.
            if (product.category && !categories.contains(*product.category))
                categories.append(*product.category);
        }
        // Sorting before the comparison means that a list with the same categories in another
        // product order does not notify.
        std::sort(categories.begin(), categories.end());
        if (categories == value_)
            return;
        value_ = std::move(categories);
        notifyListeners();
    };
    recompute();
    connect(products_.get(), &ChangeNotifier::changed, this, recompute);
}

const Provider<PosCategories> posCategoriesProvider(QStringLiteral("posCategoriesProvider"), [](ProviderContainer &container) {
    return std::make_shared<PosCategories>(container.read(posProductsProvider));
});

FilteredProducts::FilteredProducts(std::shared_ptr<PosProducts> products, std::shared_ptr<ProductFilterController> filter,
                                   QObject *parent)
    : ChangeNotifier(parent), products_(std::move(products)), filter_(std::move(filter))
{
    recompute();
    connect(products_.get(), &ChangeNotifier::changed, this, &FilteredProducts::recompute);
    connect(filter_.get(), &ChangeNotifier::changed, this, &FilteredProducts::recompute);
}

void FilteredProducts::recompute()
{
    // Held for the whole pass, so category and query come from the same filter even if the
    // controller takes a new one.
    const std::shared_ptr<const ProductFilter> filter = filter_->filter();
    const QList<PosProduct> &all = products_->latest();
    QList<PosProduct> kept;
    // Room for every product at once: growing on the way would copy the kept ones again and
    // again, which a keystroke over thousands of products can feel.
    kept.reserve(all.size());
    for (const PosProduct &product : all) {
        // Without a chosen category every product passes the first test, also one that has none.
        // With a chosen one, a product without a category compares unequal and is left out.
        if ((!filter->category || product.category == filter->category) && product.matches(filter->query))
            kept.append(product);
    }
    // A keystroke that keeps the same products in the same order ends here, so listeners do no
    // work for it.
    if (kept == value_)
        return;
    value_ = std::move(kept);
    notifyListeners();
}

const Provider<FilteredProducts> filteredProductsProvider(QStringLiteral("filteredProductsProvider"),
                                                          [](ProviderContainer &container) {
    return std::make_shared<FilteredProducts>(container.read(posProductsProvider), container.read(productFilterProvider));
});

std::optional<PosProduct> findByCode(const QList<PosProduct> &products, const QString &code)
{
    const QString wanted = code.trimmed();
    // Without this test a blank code would match a product whose barcode or sku is an empty
    // string.
    if (wanted.isEmpty())
        return std::nullopt;
    for (const PosProduct &product : products) {
        // Both codes are tested in one pass, so an earlier product's sku wins over a later
        // product's barcode.
        if (product.barcode == wanted || product.sku == wanted)
            return product;
    }
    return std::nullopt;
}

} // namespace kuvra
