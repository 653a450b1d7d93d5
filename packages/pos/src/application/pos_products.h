#pragma once

#include "pos/domain/pos_product.h"
#include "pos/ports/pos_repository.h"

#include "core/providers/async_value.h"
#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace kuvra {

class ProductFilterController;

// The branch's products on sale, live from the store: loading until the first list, then each
// list the store gives, reduced to the active products in the store's order, or the stream's
// failure. latest() is the last list given (empty before the first), which the derived values
// work on, also while a refresh loads or after a failure.
class PosProducts final : public ChangeNotifier {
    Q_OBJECT
public:
    PosProducts(std::shared_ptr<PosRepository> repository, QString branchId, QObject *parent = nullptr);

    const AsyncValue<QList<PosProduct>> &state() const { return state_; }
    const QList<PosProduct> &latest() const { return latest_; }

    // Drops the subscription and subscribes again.
    void refresh();

private:
    void subscribe();

    std::shared_ptr<PosRepository> repository_;
    QString branchId_;
    std::unique_ptr<ProductSubscription> subscription_;
    AsyncValue<QList<PosProduct>> state_ = AsyncValue<QList<PosProduct>>::loading();
    QList<PosProduct> latest_;
};

extern const Provider<PosProducts> posProductsProvider;

// The categories present in the latest list, each once, sorted by character codes (upper case
// before lower case).
class PosCategories final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit PosCategories(std::shared_ptr<PosProducts> products, QObject *parent = nullptr);
    const QStringList &value() const { return value_; }

private:
    std::shared_ptr<PosProducts> products_;
    QStringList value_;
};

extern const Provider<PosCategories> posCategoriesProvider;

// The latest list, in its order, kept to the filter's category (when one is chosen) and query.
class FilteredProducts final : public ChangeNotifier {
    Q_OBJECT
public:
    FilteredProducts(std::shared_ptr<PosProducts> products, std::shared_ptr<ProductFilterController> filter,
                     QObject *parent = nullptr);
    const QList<PosProduct> &value() const { return value_; }

private:
    void recompute();

    std::shared_ptr<PosProducts> products_;
    std::shared_ptr<ProductFilterController> filter_;
    QList<PosProduct> value_;
};

extern const Provider<FilteredProducts> filteredProductsProvider;

// The first product, in list order, whose barcode or sku equals the trimmed code exactly (case
// counts); none for a blank code.
std::optional<PosProduct> findByCode(const QList<PosProduct> &products, const QString &code);

} // namespace kuvra
