/*
 * Joins the parts of the till's sales store behind one interface. The constructor checks the
 * replica, prepares the tallies and builds Parts. Plain reads are answered directly from rows,
 * while PIN checks and writes go to static functions of PinCheck and TillWrites, each given a
 * shared pointer to its part. dispose ends the product feed and empties the statement cache, but
 * Parts itself lives until its last holder lets go.
 */
#include "local_pos_repository.h"

#include "pin_check.h"
#include "product_feed.h"
#include "statement_cache.h"
#include "till_rows.h"
#include "till_tallies.h"
#include "till_writes.h"

#include "updates/device_version.h"

#include "sync/errors.h"
#include "sync/replica.h"

#include <utility>

namespace kuvra {

// The store's parts, made and gone together. An operation under way holds its part through a
// pointer that shares the whole, so that everything the operation reaches (the product feed that
// a sale tells) lives until it ends, even when the repository has gone meanwhile.
class LocalPosRepository::Parts {
public:
    Parts(const QString &branchId, SqliteDatabase &database, Replica &replica, const QString &terminalId,
          const Clock &clock, PinHasher hasher, std::function<std::unique_ptr<SqliteDatabase>()> openConnection)
        : statements(database),
          rows(statements, branchId, terminalId),
          pins(rows, statements, clock, hasher),
          feed(rows, statements, std::move(openConnection)),
          writes(branchId, terminalId, database, replica, clock, rows, statements, feed)
    {
    }

    // The order of these members matters: each part is built from references to ones above it, and
    // destruction runs the other way, so statements goes last. Moving a member up could hand a
    // constructor a part that does not exist yet.
    StatementCache statements;
    TillRows rows;
    PinCheck pins;
    ProductFeed feed;
    TillWrites writes;
};

template<typename Part>
std::shared_ptr<Part> LocalPosRepository::shared(Part Parts::*part) const
{
    // The aliasing constructor: the pointer leads to one member but counts as an owner of the
    // whole Parts, so holding pins also keeps rows and statements alive.
    return std::shared_ptr<Part>(parts_, &(parts_.get()->*part));
}

LocalPosRepository::LocalPosRepository(QString branchId, SqliteDatabase &database, Replica &replica, QString terminalId,
                                       const Clock &clock, PinHasher hasher,
                                       std::function<std::unique_ptr<SqliteDatabase>()> openConnection)
{
    // Checked before anything else, so a replica that lacks a scope fails here with the database
    // untouched and no parts made.
    for (const SyncScope &scope : {SyncScope::company(), SyncScope::branch(branchId), SyncScope::kiosk(branchId)}) {
        if (!replica.scopes().contains(scope))
            throw ArgumentError("The replica must hold " + scope.toString().toStdString(), "replica");
    }
    ensureTillTallies(database);
    parts_ = std::make_shared<Parts>(branchId, database, replica, terminalId, clock, hasher, std::move(openConnection));
    // Has to wait until parts_ is set, because shared() builds its pointer from it; the Parts
    // constructor could not do this itself.
    parts_->feed.setShared(shared(&Parts::feed));
}

LocalPosRepository::~LocalPosRepository() = default;

std::unique_ptr<ProductSubscription> LocalPosRepository::watchProducts(QString branchId)
{
    return parts_->feed.watch(std::move(branchId));
}

// The plain reads never suspend, and a QCoro task starts at once, so the query is finished when
// the call returns. A failure is kept in the task and thrown where the caller awaits it, not at
// the call.
QCoro::Task<QList<Cashier>> LocalPosRepository::terminalCashiers()
{
    co_return parts_->rows.terminalCashiers();
}

// The day is ignored: the same list comes back for any date.
QCoro::Task<QList<ScheduledCashier>> LocalPosRepository::scheduledCashiers(QString branchId, QDate)
{
    co_return parts_->rows.scheduledCashiers(branchId);
}

// Not a coroutine itself: it returns the part's own task, which therefore does not depend on this
// object. The same holds for the other calls that pass shared().
QCoro::Task<Cashier> LocalPosRepository::verifyTerminalPin(std::optional<QString> cashierId, QString pin)
{
    return PinCheck::verifyTerminalPin(shared(&Parts::pins), std::move(cashierId), std::move(pin));
}

QCoro::Task<Cashier> LocalPosRepository::verifyPin(QString cashierId, QString pin)
{
    return PinCheck::verifyPin(shared(&Parts::pins), std::move(cashierId), std::move(pin));
}

QCoro::Task<Terminal> LocalPosRepository::deviceTerminal(QString terminalId)
{
    co_return parts_->rows.requireTerminal(terminalId);
}

QCoro::Task<QList<TerminalAvailability>> LocalPosRepository::listTerminals(QString branchId)
{
    co_return parts_->rows.terminals(branchId);
}

QCoro::Task<std::optional<Shift>> LocalPosRepository::findOpenShift(QString cashierId)
{
    co_return parts_->rows.oldestOpenShiftOf(cashierId);
}

QCoro::Task<Shift> LocalPosRepository::openShift(QString branchId, Cashier cashier, QString notes, Money openingCash,
                                                QString terminalId)
{
    return TillWrites::openShift(shared(&Parts::writes), std::move(branchId), std::move(cashier), std::move(notes),
                                 openingCash, std::move(terminalId));
}

QCoro::Task<Shift> LocalPosRepository::getShift(QString shiftId)
{
    co_return parts_->rows.requireShift(shiftId);
}

// An ordinary close and a forced one take the same path in TillWrites; they differ only in the
// last argument, which is empty here and the supervisor in forceCloseShift.
QCoro::Task<Shift> LocalPosRepository::closeShift(QString shiftId, Money countedCash, QString notes)
{
    return TillWrites::closeShift(shared(&Parts::writes), std::move(shiftId), countedCash, std::move(notes),
                                  std::nullopt);
}

QCoro::Task<Shift> LocalPosRepository::forceCloseShift(QString shiftId, Money countedCash, QString notes,
                                                      Cashier supervisor)
{
    return TillWrites::closeShift(shared(&Parts::writes), std::move(shiftId), countedCash, std::move(notes),
                                  std::move(supervisor));
}

QCoro::Task<Sale> LocalPosRepository::createSale(SaleDraft draft)
{
    return TillWrites::createSale(shared(&Parts::writes), std::move(draft));
}

QCoro::Task<void> LocalPosRepository::registerTerminal(QString branchName, QString code, QString name)
{
    return TillWrites::registerTerminal(shared(&Parts::writes), std::move(branchName), std::move(code), std::move(name));
}

QCoro::Task<void> LocalPosRepository::reportVersion(DeviceVersion version)
{
    return TillWrites::reportVersion(shared(&Parts::writes), version);
}

QCoro::Task<void> LocalPosRepository::refreshRoster()
{
    return TillWrites::refreshRoster(shared(&Parts::writes));
}

void LocalPosRepository::notifyChanged() { parts_->feed.notifyChanged(); }

// The watchers end first, so none asks for a statement after the cache is emptied. Clearing it
// also matters to the caller, as SQLite does not fully close a connection while prepared
// statements remain.
void LocalPosRepository::dispose()
{
    parts_->feed.dispose();
    parts_->statements.clear();
}

} // namespace kuvra
