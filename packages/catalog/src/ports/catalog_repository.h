#pragma once

#include "catalog/domain/admin_records.h"
#include "catalog/domain/sales_report.h"
#include "catalog/ports/catalog_watch.h"

#include "core/providers/provider.h"
#include "head_link/shell_link.h"
#include "pos/domain/pos_product.h"
#include "sync/errors.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>

#include <memory>

namespace kuvra {

// A write the Head accepted but holds until an approver decides; requestId names the approval
// request. Prints as "ApprovalPending(<requestId>)".
class ApprovalPending : public KuvraError {
public:
    explicit ApprovalPending(QString requestId);

    const QString &requestId() const noexcept { return requestId_; }

private:
    QString requestId_;
};

// The Head refused an import because its catalog already has products. Prints as
// "CatalogAlreadyImported".
class CatalogAlreadyImported : public KuvraError {
public:
    CatalogAlreadyImported();
};

// Everything the catalog screens and the sales report ask of the Head: reads are calls, writes
// device-signed commands. Every write fails with ApprovalPending when the Head holds it for
// approval and with the link's CallFailed (or its connection error) when refused or unreachable.
// Arguments are taken by value: they live in the operation's frame while it waits.
class CatalogRepository {
public:
    virtual ~CatalogRepository() = default;

    // The company's branches, read once when the repository was opened, in the Head's order.
    virtual const QList<AdminBranch> &branches() const = 0;
    // The Head's notices for "pos" (and the empty ones that mean anything may have changed), for
    // screens that reload by themselves. Listening sends nothing to the Head.
    virtual TopicChanges changes() = 0;

    // A new stream on every call; nothing is loaded before listen().
    virtual std::unique_ptr<ProductWatch> watchProducts() = 0;
    virtual std::unique_ptr<CashierWatch> watchCashiers() = 0;

    // One branch's sales of one day.
    virtual QCoro::Task<SalesReport> salesReport(QString branchId, QDate day) = 0;

    virtual QCoro::Task<void> saveProduct(ProductDraft draft) = 0;
    // Moves the branch's stock by delta; the Head receives the whole product as last read.
    virtual QCoro::Task<void> moveStock(QString branchId, AdminProduct product, std::int64_t delta,
                                        StockReason reason) = 0;
    virtual QCoro::Task<void> setProductActive(AdminProduct product, bool active) = 0;
    // The PIN is hashed before anything is sent; ArgumentError "A PIN is 4 to 8 digits" sends
    // nothing.
    virtual QCoro::Task<void> saveCashier(CashierDraft draft) = 0;
    // The number of products the Head imported; CatalogAlreadyImported when its catalog already
    // has products.
    virtual QCoro::Task<std::int64_t> importCatalog(QString branchId, QList<PosProduct> products) = 0;
};

// Fails at the first read with StateError "The host must override catalogRepositoryProvider";
// the person workspace overrides it with the repository it opened for its link.
extern const Provider<CatalogRepository> catalogRepositoryProvider;

} // namespace kuvra
