#pragma once

#include "pos/domain/cashier.h"
#include "pos/domain/sale.h"
#include "pos/domain/shift.h"

#include "sync/serial_chain.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kuvra {

class Clock;
class ProductFeed;
class Replica;
class SqliteDatabase;
class StatementCache;
class TillRows;
struct DeviceVersion;
struct LocalWrite;

// The till's writes of shop data: shifts opened and closed, sales, this terminal's row and its
// version, and its links to the branch's cashiers. Each checks and then writes, so they run one at
// a time on one chain, in the order they were asked for, and two never both pass their checks.
// Every write is one replica write in the branch's scope, so that it is stamped and sent to the
// Head; product watchers are told of those that change what they list. An operation holds the
// writes (and what owns them) by self until it has ended.
class TillWrites {
public:
    // branchId and terminalId: this till's own branch and terminal.
    TillWrites(QString branchId, QString terminalId, SqliteDatabase &database, Replica &replica, const Clock &clock,
               TillRows &rows, StatementCache &statements, ProductFeed &feed);

    static QCoro::Task<Shift> openShift(std::shared_ptr<TillWrites> self, QString branchId, Cashier cashier,
                                        QString notes, Money openingCash, QString terminalId);
    // With a supervisor, a forced close that records them.
    static QCoro::Task<Shift> closeShift(std::shared_ptr<TillWrites> self, QString shiftId, Money countedCash,
                                         QString notes, std::optional<Cashier> supervisor);
    static QCoro::Task<Sale> createSale(std::shared_ptr<TillWrites> self, SaleDraft draft);
    static QCoro::Task<void> registerTerminal(std::shared_ptr<TillWrites> self, QString branchName, QString code,
                                              QString name);
    static QCoro::Task<void> reportVersion(std::shared_ptr<TillWrites> self, const DeviceVersion &version);
    static QCoro::Task<void> refreshRoster(std::shared_ptr<TillWrites> self);

private:
    using Self = std::shared_ptr<TillWrites>;

    // Runs step on the chain with the writes kept alive until it has ended.
    template<typename T>
    static QCoro::Task<T> inTurn(const Self &self, std::function<QCoro::Task<T>(Self)> step);

    static QCoro::Task<void> write(Self self, QString branch, std::vector<LocalWrite> writes);
    static QCoro::Task<Shift> openingShift(Self self, QString branch, Cashier cashier, QString notes,
                                           Money openingCash, QString terminalId);
    static QCoro::Task<Shift> closingShift(Self self, QString shiftId, Money countedCash, QString notes,
                                           std::optional<Cashier> supervisor);
    static QCoro::Task<Sale> selling(Self self, SaleDraft draft);
    static QCoro::Task<void> registeringTerminal(Self self, QString branchName, QString code, QString name);
    static QCoro::Task<void> reportingVersion(Self self, QString text);
    static QCoro::Task<void> refreshingRoster(Self self);

    QString nowText() const;

    const QString branchId_;
    const QString terminalId_;
    SqliteDatabase &database_;
    Replica &replica_;
    const Clock &clock_;
    TillRows &rows_;
    StatementCache &statements_;
    ProductFeed &feed_;
    SerialChain chain_;
};

} // namespace kuvra
