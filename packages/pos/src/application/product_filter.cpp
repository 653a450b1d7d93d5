/*
 * Holds the product grid's filter as an immutable shared snapshot: a change builds a new filter
 * from the current one and swaps it in, so a snapshot already handed out stays as it was.
 */
#include "pos/application/product_filter.h"

namespace kuvra {

// Listeners are told even when the new filter equals the old one.
void ProductFilterController::replace(ProductFilter filter)
{
    filter_ = std::make_shared<const ProductFilter>(std::move(filter));
    notifyListeners();
}

void ProductFilterController::search(const QString &query) { replace(filter_->withQuery(query)); }

void ProductFilterController::selectCategory(const std::optional<QString> &category)
{
    replace(filter_->withCategory(category));
}

const Provider<ProductFilterController> productFilterProvider(
    QStringLiteral("productFilterProvider"), [](ProviderContainer &) { return std::make_shared<ProductFilterController>(); });

} // namespace kuvra
