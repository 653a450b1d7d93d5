#pragma once

#include "pos_fakes/pos_seed_shop.h"

#include "pos/ports/pos_repository.h"
#include "sync/shared_result.h"

#include <QHash>
#include <QPointer>

#include <exception>
#include <map>

namespace kuvra {
class Clock;
}

namespace kuvra::testing {

enum class PosCall {
    terminalCashiers,
    scheduledCashiers,
    verifyTerminalPin,
    verifyPin,
    deviceTerminal,
    listTerminals,
    findOpenShift,
    openShift,
    getShift,
    closeShift,
    forceCloseShift,
    createSale,
};

struct PosCallRecord {
    PosCall call;
    QStringList arguments; // as text, in the operation's order
};

// The sales store in memory, keeping the port's guarantees (PIN lockout after 5 wrong tries for
// 15 minutes on its clock, openShift's checks in order, idempotent createSale, stock per variant
// or per item, sale numbers per terminal), so the sales module can be driven through whole days
// without a database.
//
// For tests: every operation is logged with its arguments; failNext() makes the next call of an
// operation fail with the given error (after it is logged); hold() makes calls wait until
// release(), in order to test busy states and callers that are gone by the time it answers.
class FakePosRepository final : public PosRepository {
public:
    FakePosRepository(PosSeedShop shop, Clock &clock);
    ~FakePosRepository() override;

    std::unique_ptr<ProductSubscription> watchProducts(QString branchId) override;
    QCoro::Task<QList<Cashier>> terminalCashiers() override;
    QCoro::Task<QList<ScheduledCashier>> scheduledCashiers(QString branchId, QDate day) override;
    QCoro::Task<Cashier> verifyTerminalPin(std::optional<QString> cashierId, QString pin) override;
    QCoro::Task<Cashier> verifyPin(QString cashierId, QString pin) override;
    QCoro::Task<Terminal> deviceTerminal(QString terminalId) override;
    QCoro::Task<QList<TerminalAvailability>> listTerminals(QString branchId) override;
    QCoro::Task<std::optional<Shift>> findOpenShift(QString cashierId) override;
    QCoro::Task<Shift> openShift(QString branchId, Cashier cashier, QString notes, Money openingCash,
                                 QString terminalId) override;
    QCoro::Task<Shift> getShift(QString shiftId) override;
    QCoro::Task<Shift> closeShift(QString shiftId, Money countedCash, QString notes) override;
    QCoro::Task<Shift> forceCloseShift(QString shiftId, Money countedCash, QString notes, Cashier supervisor) override;
    QCoro::Task<Sale> createSale(SaleDraft draft) override;

    // Test controls.
    void failNext(PosCall call, std::exception_ptr error);
    template<typename Error>
    void failNext(PosCall call, Error error)
    {
        failNext(call, std::make_exception_ptr(std::move(error)));
    }
    // The next product subscriptions fail instead of giving a list.
    void failWatchers(std::exception_ptr error);
    // Gives every live subscription this list, as if the store had.
    void pushProducts(const QList<PosProduct> &products);
    void hold(PosCall call);
    void release(PosCall call);
    const QList<PosCallRecord> &calls() const { return calls_; }
    int count(PosCall call) const;
    const QList<SaleDraft> &drafts() const { return drafts_; }

    // What another till or the Head does, outside the log: closes a shift now, sets a product's
    // stock (the watchers get the new list), (de)activates a cashier.
    void closeShiftElsewhere(const QString &shiftId, Money countedCash);
    void setStock(const QString &branchId, const QString &itemId, const std::optional<QString> &variantId,
                  std::int64_t units);
    void setCashierActive(const QString &cashierId, bool active);
    int storedSales() const { return static_cast<int>(sales_.size()); }
    std::int64_t stockOf(const QString &branchId, const QString &itemId,
                         const std::optional<QString> &variantId = std::nullopt) const;

private:
    struct StoredShift {
        Shift shift; // totals are summed from the sales when read
        std::optional<QString> forceClosedBy;
    };
    struct Lockout {
        int failedCount = 0;
        std::optional<QDateTime> lockedUntil;
    };

    // Logged first, as a statement of its own: GCC 12 cannot keep a braced list's array alive
    // across a co_await in the same expression.
    void record(PosCall call, QStringList arguments);
    // Waits while the call is held, then raises a failure queued for it.
    QCoro::Task<void> passGate(PosCall call);
    QDateTime now() const;
    const PosSeedTerminal *terminal(const QString &terminalId) const;
    const PosSeedCashier *activeCashier(const QString &cashierId) const;
    QString nameOf(const QString &cashierId) const;
    QList<Cashier> linkedCashiers() const;
    QList<ScheduledCashier> roster(const QString &branchId) const;
    std::optional<QDateTime> lockedUntil(const QString &cashierId) const;
    Cashier checkPin(const QString &cashierId, const QString &pin);
    std::optional<Shift> oldestOpenShiftOf(const QString &cashierId) const;
    Shift shiftWithTotals(const QString &shiftId) const;
    Shift close(const QString &shiftId, Money countedCash, const QString &notes, std::optional<QString> closer);
    QList<PosProduct> products(const QString &branchId) const;
    void notifyWatchers();
    static void give(ProductSubscription *subscription, QList<PosProduct> list);

    PosSeedShop shop_;
    Clock &clock_;
    std::map<std::pair<QString, QString>, std::int64_t> stock_; // (branch, variant or item id)
    QHash<QString, Lockout> lockouts_;
    QList<StoredShift> shifts_;
    QList<Sale> sales_;
    QList<std::pair<QPointer<ProductSubscription>, QString>> watchers_; // with their branch
    std::exception_ptr watcherFailure_;

    QList<PosCallRecord> calls_;
    QList<SaleDraft> drafts_;
    std::map<PosCall, QList<std::exception_ptr>> failures_;
    std::map<PosCall, SharedResult<void>> holds_;
};

} // namespace kuvra::testing
