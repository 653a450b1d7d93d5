/*
 * Turns rows of the till's SQLite tables into domain values. The public reads take a statement
 * from the shared cache, bind its arguments and step it, then pass the row to cashierFrom(),
 * terminalFrom() or shiftFrom(), or decode it in place. Those helpers read columns by position, so
 * each SELECT list and its reader must change together. Shift sums are worked out from the sales
 * at each read, and reported_ keeps a repeated read from logging the same bad row again.
 */
#include "till_rows.h"

#include "statement_cache.h"
#include "stored_row.h"
#include "till_strings.h"

#include "pos/domain/pos_failure.h"

#include "sync/sqlite_database.h"

#include <QtDebug>

#include <string>
#include <utility>

namespace kuvra {
namespace {

// shiftFrom() reads these by index, from id at 0 to closing_notes at 11. A column put in the
// middle shifts all later ones, so add new ones at the end.
const std::string shiftColumns = "id, branch_id, terminal_id, cashier_id, opened_at, opening_cash, status, branch_name, "
                                 "opening_notes, closed_at, closing_cash, closing_notes";
// The order must match the indexes in terminalFrom(), from id at 0 to max_shifts at 5.
const std::string terminalColumns = "id, code, name, branch_id, branch_name, max_shifts";

// Reads a stored name as an enum value through the given parser. A name the parser does not know
// fails the row, and the dereference at the end relies on row.fail() not returning.
template<typename Enum>
Enum named(const StoredRow &row, int column, const char *name, std::optional<Enum> (*fromName)(const QString &))
{
    const std::optional<Enum> value = fromName(row.text(column, name));
    if (!value)
        row.fail(name, "holds an unknown name");
    return *value;
}

} // namespace

TillRows::TillRows(StatementCache &statements, QString branchId, QString terminalId)
    : statements_(statements), branchId_(std::move(branchId)), terminalId_(std::move(terminalId))
{
}

// Expects id, name and role as columns 0 to 2; further columns are ignored, which lets
// activeCashier() add pin_hash at 3. A null role leaves the field at its default, while an unknown
// role name fails the row.
Cashier TillRows::cashierFrom(const SqliteStatement &statement)
{
    const StoredRow row(statement, "pos_cashiers", statement.textAt(0));
    Cashier cashier{row.text(0, "id"), row.text(1, "name")};
    if (!statement.isNull(2))
        cashier.role = named(row, 2, "role", &cashierRoleFromName);
    return cashier;
}

// A terminal stored without max_shifts counts as allowing one shift.
Terminal TillRows::terminalFrom(const SqliteStatement &statement)
{
    const StoredRow row(statement, "pos_terminals", statement.textAt(0));
    return Terminal{row.text(0, "id"),
                    row.text(1, "code"),
                    row.text(2, "name"),
                    row.text(3, "branch_id"),
                    row.text(4, "branch_name"),
                    row.optionalInteger(5, "max_shifts").value_or(1)};
}

// Does not fail on a missing row or a name that is not text, but gives the former cashier text
// instead. Shifts and sales can therefore still be read after their cashier's row is gone.
QString TillRows::cashierNameOf(const QString &cashierId)
{
    const auto name = statements_("SELECT name FROM pos_cashiers WHERE id = ?");
    name->bindText(1, cashierId);
    if (name->step() && name->storedAt(0) == SqliteStatement::Stored::text)
        return name->textAt(0);
    return tillStrings().current().formerCashier;
}

std::optional<Terminal> TillRows::terminal(const QString &id)
{
    const auto terminal = statements_("SELECT " + terminalColumns + " FROM pos_terminals WHERE id = ?");
    terminal->bindText(1, id);
    if (!terminal->step())
        return std::nullopt;
    return terminalFrom(*terminal);
}

Terminal TillRows::requireTerminal(const QString &id)
{
    std::optional<Terminal> found = terminal(id);
    if (!found)
        throw PosNotFound(QStringLiteral("terminal"));
    return std::move(*found);
}

bool TillRows::terminalExists(const QString &id)
{
    const auto terminal = statements_("SELECT 1 FROM pos_terminals WHERE id = ?");
    terminal->bindText(1, id);
    return terminal->step();
}

QList<TerminalAvailability> TillRows::terminals(const QString &branchId)
{
    QList<TerminalAvailability> list;
    const auto terminals =
        statements_("SELECT " + terminalColumns + " FROM pos_terminals WHERE branch_id = ? ORDER BY code, id");
    terminals->bindText(1, branchId);
    // Each terminal runs two more queries, and one name lookup for each open shift, while this
    // statement is still being stepped.
    while (terminals->step()) {
        TerminalAvailability availability{.terminal = terminalFrom(*terminals)};
        // A reference into availability, so the move into the list has to stay the last step of
        // the loop.
        const QString &id = availability.terminal.id;
        {
            const auto open = statements_("SELECT id, cashier_id, opened_at FROM pos_shifts"
                                          " WHERE terminal_id = ? AND status = 'open' ORDER BY opened_at, id");
            open->bindText(1, id);
            while (open->step()) {
                const StoredRow row(*open, "pos_shifts", open->textAt(0));
                const QString cashierId = row.text(1, "cashier_id");
                availability.openShifts.append({row.text(0, "id"), cashierId, cashierNameOf(cashierId), row.time(2, "opened_at")});
            }
        }
        {
            // The latest sale or shift opening, compared as the stored texts.
            const auto last = statements_("SELECT max(at) FROM (SELECT latest AS at FROM pos_terminal_sales"
                                          " WHERE terminal_id = ?1 UNION ALL SELECT max(opened_at) FROM pos_shifts"
                                          " WHERE terminal_id = ?1)");
            // Both places in the query use ?1, so one bind fills them.
            last->bindText(1, id);
            // An aggregate without GROUP BY yields exactly one row, so the result of step() tells
            // nothing here. With no sales and no shifts that row holds NULL, hence the optional
            // read below.
            last->step();
            availability.lastActiveAt = StoredRow(*last, "pos_terminals", id).optionalTime(0, "latest created_at or opened_at");
        }
        list.append(std::move(availability));
    }
    return list;
}

QList<Cashier> TillRows::terminalCashiers()
{
    // Tells an unknown terminal, which throws, from a known one without linked cashiers, which
    // gives an empty list.
    if (!terminalExists(terminalId_))
        throw PosNotFound(QStringLiteral("terminal"));
    // Links are matched with IN rather than a join, so a cashier linked twice to this terminal is
    // still listed once.
    const auto cashiers = statements_(
        "SELECT id, name, role FROM pos_cashiers WHERE is_active = 1 AND branch_id = ?"
        " AND id IN (SELECT cashier_id FROM pos_terminal_cashiers WHERE terminal_id = ?) ORDER BY name, id");
    cashiers->bindText(1, branchId_).bindText(2, terminalId_);
    QList<Cashier> list;
    while (cashiers->step())
        list.append(cashierFrom(*cashiers));
    return list;
}

QList<ScheduledCashier> TillRows::scheduledCashiers(const QString &branchId)
{
    const auto cashiers =
        statements_("SELECT id, name, role FROM pos_cashiers WHERE branch_id = ? AND is_active = 1 ORDER BY name, id");
    cashiers->bindText(1, branchId);
    QList<ScheduledCashier> roster;
    while (cashiers->step())
        roster.append({cashierFrom(*cashiers), QStringLiteral("Shift"), QStringLiteral("00:00"), QStringLiteral("23:59")});
    return roster;
}

std::optional<CashierWithPin> TillRows::activeCashier(const QString &id)
{
    // An inactive cashier gives the same empty result as an unknown id, so callers cannot tell the
    // two apart.
    const auto cashier = statements_("SELECT id, name, role, pin_hash FROM pos_cashiers WHERE id = ? AND is_active = 1");
    cashier->bindText(1, id);
    if (!cashier->step())
        return std::nullopt;
    // A hash that is not text is no hash: it never matches, like a malformed one.
    std::optional<QString> hash;
    if (cashier->storedAt(3) == SqliteStatement::Stored::text)
        hash = cashier->textAt(3);
    return CashierWithPin{cashierFrom(*cashier), std::move(hash)};
}

// Expects the columns of shiftColumns. Unlike cashierFrom() it is no static method, as it runs
// further queries for the cashier's name and the sales. A malformed value in the shift row itself
// fails the whole read; only bad sales are skipped.
Shift TillRows::shiftFrom(const SqliteStatement &statement)
{
    const StoredRow row(statement, "pos_shifts", statement.textAt(0));
    Shift shift{.id = row.text(0, "id"),
                .branchId = row.text(1, "branch_id"),
                .terminalId = row.text(2, "terminal_id"),
                .cashierId = row.text(3, "cashier_id"),
                .openedAt = row.time(4, "opened_at"),
                .openingCash = row.integer(5, "opening_cash"),
                .status = named(row, 6, "status", &shiftStatusFromName),
                .branchName = row.optionalText(7, "branch_name"),
                .openingNotes = row.optionalText(8, "opening_notes"),
                .closedAt = row.optionalTime(9, "closed_at"),
                .closingCash = row.optionalInteger(10, "closing_cash"),
                .closingNotes = row.optionalText(11, "closing_notes")};
    shift.cashierName = cashierNameOf(shift.cashierId);

    // Sale by sale, so that one row another till or the Head wrote badly (a total that is not
    // an integer, or one that would carry a sum out of range) is left out of the sums alone
    // instead of failing every read of the shift.
    const auto sales = statements_("SELECT id, payment_method, total FROM pos_sales WHERE shift_id = ?");
    sales->bindText(1, shift.id);
    while (sales->step()) {
        if (sales->storedAt(2) != SqliteStatement::Stored::integer) {
            reportSale(QStringLiteral("pos_sales %1: total is not an integer").arg(sales->textAt(0)));
            continue;
        }
        const std::int64_t total = sales->intAt(2);
        // Stays null for a method that is not text or not one of the three names below. Such a
        // sale still counts in totalSales and totalTransactions, so the three method sums can add
        // up to less than totalSales.
        Money *byMethod = nullptr;
        if (sales->storedAt(1) == SqliteStatement::Stored::text) {
            const std::string_view method = sales->utf8At(1);
            if (method == "cash")
                byMethod = &shift.cashSales;
            else if (method == "card")
                byMethod = &shift.cardSales;
            else if (method == "qris")
                byMethod = &shift.qrisSales;
        }
        // Both additions go to locals first, so a sale that overflows either sum changes neither.
        // With totalSales at 25000 and cashSales at 10000, a cash sale of 5000 gives 30000 and
        // 15000, which are stored only after both checks pass.
        Money sum = 0;
        Money methodSum = 0;
        if (__builtin_add_overflow(shift.totalSales, total, &sum)
            || (byMethod && __builtin_add_overflow(*byMethod, total, &methodSum))) {
            reportSale(QStringLiteral("pos_sales %1: total is out of range").arg(sales->textAt(0)));
            continue;
        }
        // Counted after the checks, so totalTransactions covers exactly the sales that are in
        // totalSales.
        ++shift.totalTransactions;
        shift.totalSales = sum;
        if (byMethod)
            *byMethod = methodSum;
    }
    return shift;
}

std::optional<Shift> TillRows::shift(const QString &id)
{
    const auto shift = statements_("SELECT " + shiftColumns + " FROM pos_shifts WHERE id = ?");
    shift->bindText(1, id);
    if (!shift->step())
        return std::nullopt;
    return shiftFrom(*shift);
}

Shift TillRows::requireShift(const QString &id)
{
    std::optional<Shift> found = shift(id);
    if (!found)
        throw PosNotFound(QStringLiteral("shift"));
    return std::move(*found);
}

std::optional<Shift> TillRows::oldestOpenShiftOf(const QString &cashierId)
{
    // A cashier may have several open shifts; the earliest opened_at wins, and the smaller id
    // settles a tie so that repeated calls pick the same one.
    const auto shift = statements_("SELECT " + shiftColumns
                                   + " FROM pos_shifts WHERE cashier_id = ? AND status = 'open'"
                                     " ORDER BY opened_at, id LIMIT 1");
    shift->bindText(1, cashierId);
    if (!shift->step())
        return std::nullopt;
    return shiftFrom(*shift);
}

// Reads a sale with its lines, all or nothing: one malformed value in the sale or in a line fails
// the call, where shiftFrom() would only skip a sale with a bad total. An unknown id gives an
// empty result, and a sale without line rows gives an empty line list.
std::optional<Sale> TillRows::sale(const QString &id)
{
    const auto stored = statements_(
        "SELECT id, number, branch_id, terminal_id, shift_id, cashier_id, payment_method, amount_paid, change,"
        " subtotal, discount_total, taxable, tax, total, item_count, created_at FROM pos_sales WHERE id = ?");
    stored->bindText(1, id);
    if (!stored->step())
        return std::nullopt;
    const StoredRow row(*stored, "pos_sales", id);
    // The fields follow the struct's declaration order, as designated initialisers must, not the
    // SELECT order. That is why the indexes jump: totals take 9 to 14, then payment goes back to 6
    // to 8.
    Sale sale{.id = row.text(0, "id"),
              .number = row.text(1, "number"),
              .branchId = row.text(2, "branch_id"),
              .terminalId = row.text(3, "terminal_id"),
              .shiftId = row.text(4, "shift_id"),
              .cashierId = row.text(5, "cashier_id"),
              .totals = CartTotals{.subtotal = row.integer(9, "subtotal"),
                                   .discountAmount = row.integer(10, "discount_total"),
                                   .taxable = row.integer(11, "taxable"),
                                   .tax = row.integer(12, "tax"),
                                   .total = row.integer(13, "total"),
                                   .itemCount = row.integer(14, "item_count")},
              .payment = PosPayment{.method = named(row, 6, "payment_method", &paymentMethodFromName),
                                    .amountPaid = row.integer(7, "amount_paid"),
                                    .change = row.integer(8, "change")},
              .createdAt = row.time(15, "created_at")};
    sale.cashierName = cashierNameOf(sale.cashierId);

    // Lines come in their stored position, with the id settling equal positions, so the order is
    // the same at each read.
    const auto lines = statements_("SELECT id, item_id, name, unit_price, qty, discount_type, discount_value,"
                                   " variant_id FROM pos_sale_lines WHERE sale_id = ? ORDER BY position, id");
    lines->bindText(1, id);
    while (lines->step()) {
        const StoredRow line(*lines, "pos_sale_lines", lines->textAt(0));
        sale.lines.append(PosCartLine{.productId = line.text(1, "item_id"),
                                      .name = line.text(2, "name"),
                                      .unitPrice = line.integer(3, "unit_price"),
                                      .qty = line.integer(4, "qty"),
                                      .discount = Discount{named(line, 5, "discount_type", &discountTypeFromName),
                                                           line.integer(6, "discount_value")},
                                      .variantId = line.optionalText(7, "variant_id")});
    }
    return sale;
}

QList<PosProduct> TillRows::products(const QString &branch, const QStringList *onlyItems,
                                     std::vector<ProductOrder> *order)
{
    QStringList malformed;
    // readProducts() collects descriptions of the products it leaves out instead of logging them,
    // so that reportProduct() can drop those already logged.
    QList<PosProduct> list = readProducts(statements_, branch, onlyItems, order, malformed);
    for (const QString &line : malformed)
        reportProduct(line);
    return list;
}

void TillRows::reportProduct(const QString &malformed)
{
    // The whole message is the key, so a row whose message changes is logged again. The set lasts
    // as long as this object and is shared with reportSale().
    if (reported_.contains(malformed))
        return;
    reported_.insert(malformed);
    qWarning().noquote() << "A product is left out of the till's list:" << malformed;
}

void TillRows::reportSale(const QString &malformed)
{
    // shiftFrom() meets the same bad sale at every read of its shift, and this check keeps the log
    // to one line for it.
    if (reported_.contains(malformed))
        return;
    reported_.insert(malformed);
    qWarning().noquote() << "A sale is left out of its shift's sums:" << malformed;
}

} // namespace kuvra
