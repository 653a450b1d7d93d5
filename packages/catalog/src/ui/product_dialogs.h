#pragma once

#include "catalog/domain/admin_records.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

namespace kuvra {

class AppButton;
class AppField;

// Adds a product (product none) or edits one. Closes with the draft, or with nothing on Cancel.
class ProductDialog final : public QWidget {
    Q_OBJECT
public:
    using Result = std::shared_ptr<std::optional<ProductDraft>>;

    ProductDialog(std::optional<AdminProduct> product, AdminBranch branch, Result result, QWidget *parent = nullptr);

private:
    void save();

    std::optional<AdminProduct> product_;
    AdminBranch branch_;
    Result result_;
    AppField *name_;
    AppField *price_;
    AppField *barcode_;
    AppField *sku_;
    AppField *category_;
    AppField *unit_;
    AppField *opening_ = nullptr;
};

// Receives stock (a number of 1 or more) or counts it (0 or more) for one product at one branch.
// Closes with the change of stock, or with nothing on Cancel.
class StockDialog final : public QWidget {
    Q_OBJECT
public:
    using Result = std::shared_ptr<std::optional<std::int64_t>>;

    StockDialog(const AdminProduct &product, const AdminBranch &branch, bool receive, Result result,
                QWidget *parent = nullptr);

private:
    void save();

    std::int64_t current_;
    bool receive_;
    Result result_;
    AppField *quantity_;
};

// The text without surrounding white space, or none when that is empty.
std::optional<QString> blankToNone(const QString &text);

QCoro::Task<std::optional<ProductDraft>> showProductDialog(QWidget *context, std::optional<AdminProduct> product,
                                                           AdminBranch branch);
QCoro::Task<std::optional<std::int64_t>> showStockDialog(QWidget *context, AdminProduct product, AdminBranch branch,
                                                         bool receive);

} // namespace kuvra
