#pragma once

#include "catalog/ports/catalog_repository.h"

#include "sync/pin_hasher.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace kuvra {

// The catalog over the Head: reads are "pos." calls, writes "pos." commands signed by the link.
// It owns nothing that must be closed, and never touches a till's database.
class RemoteCatalogRepository final : public CatalogRepository {
public:
    using Call = std::function<QCoro::Task<nlohmann::json>(QString name, nlohmann::json arguments)>;

    // Reads "pos.branches" and makes the repository over these functions (the link's call, its
    // notices of "pos", its command). Fails with the call's failure, or with TypeError when the
    // answer is not a list of objects with a text "id" and "name"; then nothing is made.
    static QCoro::Task<std::shared_ptr<RemoteCatalogRepository>> open(Call call, CatalogWatch::Subscribe changes,
                                                                      Call command);

    const QList<AdminBranch> &branches() const override { return branches_; }
    TopicChanges changes() override { return changes_(); }
    std::unique_ptr<ProductWatch> watchProducts() override;
    std::unique_ptr<CashierWatch> watchCashiers() override;
    QCoro::Task<SalesReport> salesReport(QString branchId, QDate day) override;
    QCoro::Task<void> saveProduct(ProductDraft draft) override;
    QCoro::Task<void> moveStock(QString branchId, AdminProduct product, std::int64_t delta,
                                StockReason reason) override;
    QCoro::Task<void> setProductActive(AdminProduct product, bool active) override;
    QCoro::Task<void> saveCashier(CashierDraft draft) override;
    QCoro::Task<std::int64_t> importCatalog(QString branchId, QList<PosProduct> products) override;

    // Cashier PINs: Argon2id, 12288 KiB, 3 passes.
    const PinHasher hasher{12288, 3};

private:
    RemoteCatalogRepository(Call call, Call command, CatalogWatch::Subscribe changes, QList<AdminBranch> branches);

    // Sends the command; an answer whose "pending" is a text throws ApprovalPending, any other
    // answer counts as done.
    QCoro::Task<void> write(QString name, nlohmann::json arguments);

    Call call_;
    Call command_;
    CatalogWatch::Subscribe changes_;
    QList<AdminBranch> branches_;
};

} // namespace kuvra
