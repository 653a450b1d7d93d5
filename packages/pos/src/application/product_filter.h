#pragma once

#include "pos/domain/pos_product.h"

#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"

#include <memory>
#include <optional>

namespace kuvra {

// The product grid's search text and category (none: all). Kept for the life of the app.
struct ProductFilter {
    std::optional<QString> category;
    QString query;

    bool operator==(const ProductFilter &) const = default;
    POS_WITH(Category, category)
    POS_WITH(Query, query)
};

class ProductFilterController final : public ChangeNotifier {
    Q_OBJECT
public:
    using ChangeNotifier::ChangeNotifier;

    std::shared_ptr<const ProductFilter> filter() const { return filter_; }

    // The text as typed; matching trims it and ignores case.
    void search(const QString &query);
    void selectCategory(const std::optional<QString> &category);

private:
    void replace(ProductFilter filter);

    std::shared_ptr<const ProductFilter> filter_ = std::make_shared<const ProductFilter>();
};

extern const Provider<ProductFilterController> productFilterProvider;

} // namespace kuvra
