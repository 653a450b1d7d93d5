#pragma once

#include "pos/domain/cashier.h"
#include "pos/domain/pos_product.h"
#include "pos/domain/sale.h"
#include "pos/domain/shift.h"
#include "pos/domain/terminal.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace kuvra {

// A live product list: productsChanged() with the branch's list soon after it is made (never
// during watchProducts itself, so the caller can connect first) and again after every change in
// the store; failed() when the stream breaks. Deleting it unsubscribes.
class ProductSubscription : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void productsChanged(const QList<kuvra::PosProduct> &products);
    void failed(std::exception_ptr error);
};

// The sales store. Failures are PosFailure members, or other errors for anything unexpected.
// Arguments are taken by value: they live in the operation's frame while it waits.
class PosRepository {
public:
    virtual ~PosRepository() = default;

    // The branch's active products of active items and variants, sorted by item and then variant
    // name, with stock as the branch's units on hand.
    virtual std::unique_ptr<ProductSubscription> watchProducts(QString branchId) = 0;
    // The active cashiers of this branch linked to this terminal, by name; PosNotFound "terminal"
    // when this terminal's record is missing.
    virtual QCoro::Task<QList<Cashier>> terminalCashiers() = 0;
    // Who works on day in the branch, by name.
    virtual QCoro::Task<QList<ScheduledCashier>> scheduledCashiers(QString branchId, QDate day) = 0;
    // Without a cashier id: the one unlocked cashier of this terminal whose PIN matches, else
    // InvalidPin. With one: InvalidPin when that cashier is not on this terminal, else verifyPin.
    // PosNotFound "terminal" when this terminal's record is missing.
    virtual QCoro::Task<Cashier> verifyTerminalPin(std::optional<QString> cashierId, QString pin) = 0;
    // PosNotFound "cashier" for an unknown or inactive cashier, PinLocked while locked, InvalidPin
    // for a wrong PIN (repeated ones lock the cashier); a right PIN clears the failure count.
    virtual QCoro::Task<Cashier> verifyPin(QString cashierId, QString pin) = 0;
    // PosNotFound "terminal" when missing.
    virtual QCoro::Task<Terminal> deviceTerminal(QString terminalId) = 0;
    // Every terminal of the branch by code, each with its open shifts (oldest first) and its
    // latest sale or shift opening.
    virtual QCoro::Task<QList<TerminalAvailability>> listTerminals(QString branchId) = 0;
    // The cashier's oldest open shift on any terminal.
    virtual QCoro::Task<std::optional<Shift>> findOpenShift(QString cashierId) = 0;
    // A new open shift, opened now with zero totals; blank notes are stored as none. Checks, in
    // this order: PosNotFound "terminal", ShiftOpenElsewhere, TerminalFull.
    virtual QCoro::Task<Shift> openShift(QString branchId, Cashier cashier, QString notes, Money openingCash,
                                         QString terminalId) = 0;
    // The shift with totals summed from its sales; PosNotFound "shift" when missing.
    virtual QCoro::Task<Shift> getShift(QString shiftId) = 0;
    // Closed now with the counted cash and notes (blank as none); PosNotFound "shift" when missing.
    virtual QCoro::Task<Shift> closeShift(QString shiftId, Money countedCash, QString notes) = 0;
    // As closeShift, recording the supervisor; PosForbidden unless the supervisor is a manager, an
    // admin or the shift's own cashier.
    virtual QCoro::Task<Shift> forceCloseShift(QString shiftId, Money countedCash, QString notes,
                                               Cashier supervisor) = 0;
    // Idempotent on the draft's clientSaleId: a stored sale is given back unchanged. PosNotFound
    // "shift" when the shift is missing, closed or of another branch; PosNotFound "product" when a
    // line's product is not on sale; InsufficientStock when the lines together (per variant, or
    // per item without variants) ask for more than the stock. Stock falls by what was sold and
    // product watchers get the new list.
    virtual QCoro::Task<Sale> createSale(SaleDraft draft) = 0;
};

} // namespace kuvra
