#pragma once

#include "product_rows.h"

#include "pos/domain/cashier.h"
#include "pos/domain/pos_product.h"
#include "pos/domain/sale.h"
#include "pos/domain/shift.h"
#include "pos/domain/terminal.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kuvra {

class SqliteStatement;
class StatementCache;

struct CashierWithPin {
    Cashier cashier;
    std::optional<QString> pinHash;
};

// The till's stored rows read into the sales module's values: cashiers, terminals, shifts with
// their sums, sales with their lines, and products. Rows are read by their stored type
// (stored_row.h): a malformed row fails the read that meets it, except a product, which is left
// out of its list, and a sale, which is left out of its shift's sums; each of those is written to
// the log once. Reads only, through the store's statements on the event loop's connection.
class TillRows {
public:
    // branchId and terminalId: this till's own branch and terminal.
    TillRows(StatementCache &statements, QString branchId, QString terminalId);

    // The cashier's stored name, or the text for a cashier the till no longer holds.
    QString cashierNameOf(const QString &cashierId);

    std::optional<Terminal> terminal(const QString &id);
    // PosNotFound "terminal" when missing.
    Terminal requireTerminal(const QString &id);
    bool terminalExists(const QString &id);
    // The branch's terminals by code, with their open shifts and latest activity.
    QList<TerminalAvailability> terminals(const QString &branchId);

    // The active cashiers of this branch linked to this terminal, by name; PosNotFound "terminal"
    // when this terminal's row is missing.
    QList<Cashier> terminalCashiers();
    // The branch's active cashiers by name, each for the whole day.
    QList<ScheduledCashier> scheduledCashiers(const QString &branchId);
    // The active cashier with the PIN hash stored for them (none when it is not text).
    std::optional<CashierWithPin> activeCashier(const QString &id);

    std::optional<Shift> shift(const QString &id);
    // PosNotFound "shift" when missing.
    Shift requireShift(const QString &id);
    std::optional<Shift> oldestOpenShiftOf(const QString &cashierId);

    std::optional<Sale> sale(const QString &id);

    // The branch's products, or only those of the given items; malformed ones are left out, with
    // one log line each. With order, each kept product's place in the list is added to it.
    QList<PosProduct> products(const QString &branch, const QStringList *onlyItems = nullptr,
                               std::vector<ProductOrder> *order = nullptr);
    // Logs a product left out of a list read elsewhere, once.
    void reportProduct(const QString &malformed);

private:
    static Cashier cashierFrom(const SqliteStatement &statement);
    static Terminal terminalFrom(const SqliteStatement &statement);
    Shift shiftFrom(const SqliteStatement &statement);
    void reportSale(const QString &malformed);

    StatementCache &statements_;
    const QString branchId_;
    const QString terminalId_;
    // Malformed rows already written to the log.
    QSet<QString> reported_;
};

} // namespace kuvra
