#pragma once

#include "pos/ports/pos_repository.h"
#include "sync/clock.h"
#include "sync/pin_hasher.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace kuvra {

class Replica;
class SqliteDatabase;
struct DeviceVersion;

// The receipt number of a terminal's n-th sale: its code, "-", and n padded with zeros to six
// digits (a longer n is written whole): TRM-482-000001.
QString posSaleNumber(const QString &terminalCode, std::int64_t n);

// The till's sales store, over the till's own database and replica. Reads are queries on the
// local tables that the replica keeps in step with the replicated rows. Every write of shop data
// is one replica write in a branch scope, so that it is stamped and sent to the Head; the PIN
// lockouts are written straight into pos_pin_lockouts and never leave the till.
//
// Stock on hand, each terminal's count of sales and which products changed come from the till's
// tallies (till_tallies.h), kept by the database with every write, so that no read sums the
// history. A product watcher reads again only the products that changed since its last list, and
// is given a list only when they did.
//
// Rows that come from the Head are read by their stored type. A product whose row is malformed
// (no id or name, a price that is not an integer, a stock movement whose delta is not one) or
// whose stock passes the 64-bit range is left out of the lists and cannot be sold, with one log
// line naming the table, row and column; the rest of the catalogue sells as usual. Any other
// malformed row fails the read that meets it.
//
// Operations that check and then write (opening and closing shifts, sales, the terminal's own
// rows) run one at a time, so two of them never both pass their checks. The database and replica
// belong to the till and must outlive every operation started here; the repository itself may go
// while one runs.
class LocalPosRepository final : public PosRepository {
public:
    static constexpr int failuresBeforeLockout = 5;
    static constexpr std::chrono::minutes lockout{15};

    // ArgumentError "The replica must hold " + scope when the replica lacks "company",
    // "branch:" + branchId or "kiosk:" + branchId, checked in that order.
    // With openConnection (further connections to the same database, opened on a worker
    // thread), a product watcher's whole list is read there, off the event loop; without, here.
    LocalPosRepository(QString branchId, SqliteDatabase &database, Replica &replica, QString terminalId,
                       const Clock &clock = Clock::system(), PinHasher hasher = PinHasher::standard,
                       std::function<std::unique_ptr<SqliteDatabase>()> openConnection = {});
    ~LocalPosRepository() override;
    LocalPosRepository(const LocalPosRepository &) = delete;
    LocalPosRepository &operator=(const LocalPosRepository &) = delete;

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
    // Closing a shift that is already closed gives it back as it stands and writes nothing, so
    // that a second close never overwrites the first count.
    QCoro::Task<Shift> closeShift(QString shiftId, Money countedCash, QString notes) override;
    QCoro::Task<Shift> forceCloseShift(QString shiftId, Money countedCash, QString notes, Cashier supervisor) override;
    QCoro::Task<Sale> createSale(SaleDraft draft) override;

    // Writes this terminal's row (max_shifts 1) when the till holds none; an existing row is
    // left as it is. Product watchers are told when a row is written.
    QCoro::Task<void> registerTerminal(QString branchName, QString code, QString name);
    // Sets the "app" column of this terminal's replicated row to the version's text when the row
    // exists and holds another text.
    QCoro::Task<void> reportVersion(DeviceVersion version);
    // Forgets the lockouts of cashiers who are no longer active, and links this terminal to the
    // branch's active cashiers it is not linked to yet, in one write.
    QCoro::Task<void> refreshRoster();
    // Product watchers read the list again.
    void notifyChanged();
    // Ends the product watchers; nothing is read from the database after this. The database is
    // the caller's to close.
    void dispose();

private:
    // The rows read into values, the PIN check, the product feed and the writes (each in a file of
    // its own), alive together.
    class Parts;
    template<typename Part>
    std::shared_ptr<Part> shared(Part Parts::*part) const;

    std::shared_ptr<Parts> parts_;
};

} // namespace kuvra
