#include "local_pos_repository.h"

#include "till_tallies.h"
#include "stored_row.h"
#include "till_strings.h"

#include "pos/domain/pos_failure.h"
#include "updates/device_version.h"

#include "sync/change.h"
#include "sync/random_source.h"
#include "sync/replica.h"
#include "sync/serial_chain.h"
#include "sync/sqlite_database.h"
#include "sync/uuid.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <map>
#include <thread>
#include <tuple>
#include <utility>

namespace kuvra {
namespace {

const QString salesReason = QStringLiteral("pos_sale");

std::optional<QString> trimmedOrNone(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

SyncValue valueOf(const std::optional<QString> &text) { return text ? SyncValue(*text) : SyncValue(); }

// Stock is kept per variant, and per item for an item sold without variants.
QString stockKey(const QString &itemId, const std::optional<QString> &variantId) { return variantId.value_or(itemId); }

template<typename Enum>
Enum named(const StoredRow &row, int column, const char *name, std::optional<Enum> (*fromName)(const QString &))
{
    const std::optional<Enum> value = fromName(row.text(column, name));
    if (!value)
        row.fail(name, "holds an unknown name");
    return *value;
}

// Prepared statements by their text, so that a sale does not parse its queries again. A statement
// already in use (a query run while another of the same text is being read) gets a fresh one.
class StatementCache {
    struct Entry {
        std::unique_ptr<SqliteStatement> statement;
        bool busy = false;
    };

public:
    class Lease {
    public:
        Lease(Entry *entry, std::unique_ptr<SqliteStatement> owned)
            : entry_(entry), owned_(std::move(owned)), statement_(entry ? entry->statement.get() : owned_.get())
        {
            if (entry_)
                entry_->busy = true;
        }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease()
        {
            if (entry_) {
                statement_->reset();
                entry_->busy = false;
            }
        }

        SqliteStatement *operator->() const { return statement_; }
        SqliteStatement &operator*() const { return *statement_; }

    private:
        Entry *entry_;
        std::unique_ptr<SqliteStatement> owned_;
        SqliteStatement *statement_;
    };

    explicit StatementCache(SqliteDatabase &database) : database_(&database) {}

    Lease operator()(const std::string &sql)
    {
        if (const auto found = entries_.find(sql); found != entries_.end() && !found->second.busy)
            return Lease(&found->second, nullptr);
        auto prepared = std::make_unique<SqliteStatement>(database_->handle(), sql, true);
        if (!keeping_ || entries_.contains(sql) || entries_.size() >= limit)
            return Lease(nullptr, std::move(prepared));
        Entry &entry = entries_[sql];
        entry.statement = std::move(prepared);
        return Lease(&entry, nullptr);
    }

    // Finalizes the kept statements and keeps no more, so that the database can close.
    void clear()
    {
        entries_.clear();
        keeping_ = false;
    }

private:
    static constexpr std::size_t limit = 64;

    SqliteDatabase *database_;
    std::map<std::string, Entry> entries_;
    bool keeping_ = true;
};

const std::string shiftColumns = "id, branch_id, terminal_id, cashier_id, opened_at, opening_cash, status, branch_name, "
                                 "opening_notes, closed_at, closing_cash, closing_notes";
const std::string terminalColumns = "id, code, name, branch_id, branch_name, max_shifts";

// Products of active items, one per active variant or one for an item without variants, with
// the branch's stock from the stock book: its two halves (none when no movement was stored) and
// the number of movements whose delta is not an integer.
const std::string productsSql =
    "SELECT i.id, i.name, i.sku, i.price, i.category, i.unit, i.image_url,"
    " v.item_id, v.id, v.name, v.sku, v.barcode, v.price,"
    " s.stock_high, s.stock_low, s.malformed"
    " FROM catalog_items i LEFT JOIN catalog_item_variants v ON v.item_id = i.id"
    " LEFT JOIN pos_stock_on_hand s"
    "   ON s.branch_id = ?1 AND s.item_id = i.id AND s.variant_id = coalesce(v.id, i.id)"
    " WHERE i.is_active = 1 AND (v.item_id IS NULL OR v.is_active = 1)";
const std::string productsOrder = " ORDER BY i.name, v.name, i.id, v.id";

struct CashierWithPin {
    Cashier cashier;
    std::optional<QString> pinHash;
};

// Where a product stands in the list: the products query's order, by the stored texts' bytes as
// SQLite compares them, with none before any text.
struct ProductOrder {
    QByteArray itemName;
    std::optional<QByteArray> variantName;
    QByteArray itemId;
    std::optional<QByteArray> variantId;

    bool operator<(const ProductOrder &other) const
    {
        return std::tie(itemName, variantName, itemId, variantId)
            < std::tie(other.itemName, other.variantName, other.itemId, other.variantId);
    }
};

QByteArray bytesAt(const SqliteStatement &statement, int column)
{
    const std::string_view text = statement.utf8At(column);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<QByteArray> optionalBytesAt(const SqliteStatement &statement, int column)
{
    if (statement.isNull(column))
        return std::nullopt;
    return bytesAt(statement, column);
}

// Changed items beyond this many are read with the whole list rather than one by one.
constexpr qsizetype itemsReadApart = 256;

PosProduct productFrom(StatementCache &statements, const SqliteStatement &statement, const QString &branch)
{
    const StoredRow item(statement, "catalog_items", statement.textAt(0));
    PosProduct product{.id = item.text(0, "id"),
                       .name = item.text(1, "name"),
                       .sku = item.optionalText(2, "sku"),
                       .category = item.optionalText(4, "category"),
                       .unit = item.optionalText(5, "unit"),
                       .active = true,
                       .imageUrl = item.optionalText(6, "image_url")};
    const std::optional<std::int64_t> itemPrice = item.optionalInteger(3, "price");
    product.price = itemPrice.value_or(0);
    if (!statement.isNull(7)) {
        const StoredRow variant(statement, "catalog_item_variants", statement.textAt(8));
        product.variantId = variant.text(8, "id");
        if (const std::optional<QString> name = variant.optionalText(9, "name"); name && !name->isEmpty())
            product.name += QLatin1Char(' ') + *name;
        if (std::optional<QString> sku = variant.optionalText(10, "sku"))
            product.sku = std::move(sku);
        product.barcode = variant.optionalText(11, "barcode");
        if (const std::optional<std::int64_t> price = variant.optionalInteger(12, "price"))
            product.price = *price;
    }
    if (!statement.isNull(13) && statement.intAt(15) > 0) {
        const auto movement = statements(
            "SELECT id FROM catalog_stock_movements WHERE branch_id = ? AND item_id = ? AND variant_id = ?"
            " AND typeof(delta) <> 'integer' LIMIT 1");
        movement->bindText(1, branch).bindText(2, product.id).bindText(3, stockKey(product.id, product.variantId));
        const QString id = movement->step() ? movement->textAt(0) : QString();
        throw FormatError("catalog_stock_movements " + id.toStdString() + ": delta is not an integer");
    }
    if (!statement.isNull(13)) {
        // The low half gathers carries over many movements: they go to the high half first.
        const std::int64_t low = statement.intAt(14);
        const std::int64_t high = statement.intAt(13) + (low >> 32);
        std::int64_t scaled = 0;
        std::int64_t stock = 0;
        if (__builtin_mul_overflow(high, std::int64_t(1) << 32, &scaled)
            || __builtin_add_overflow(scaled, low & 0xffffffff, &stock))
            throw FormatError("catalog_stock_movements of " + stockKey(product.id, product.variantId).toStdString()
                              + " in " + branch.toStdString() + ": the stock passes the 64-bit range");
        product.stock = stock;
    }
    return product;
}

// The branch's products, or only those of the given items, read through statements; malformed
// ones are left out and named in malformed. With order, each kept product's place in the list is
// added to it. Runs on whichever thread owns the statements' connection.
QList<PosProduct> readProducts(StatementCache &statements, const QString &branch, const QStringList *onlyItems,
                               std::vector<ProductOrder> *order, QStringList &malformed)
{
    std::string sql = productsSql;
    if (onlyItems) {
        sql += " AND i.id IN (";
        for (qsizetype i = 0; i < onlyItems->size(); ++i)
            sql += (i == 0 ? "?" : ", ?") + std::to_string(i + 2);
        sql += ")";
    }
    sql += productsOrder;
    const auto rows = statements(sql);
    rows->bindText(1, branch);
    for (qsizetype i = 0; onlyItems && i < onlyItems->size(); ++i)
        rows->bindText(int(i) + 2, (*onlyItems)[i]);
    QList<PosProduct> list;
    while (rows->step()) {
        try {
            list.append(productFrom(statements, *rows, branch));
            if (order)
                order->push_back({bytesAt(*rows, 1), optionalBytesAt(*rows, 9), bytesAt(*rows, 0), optionalBytesAt(*rows, 8)});
        } catch (const FormatError &problem) {
            malformed.append(QString::fromStdString(problem.message()));
        }
    }
    return list;
}

// A whole list read on a connection of its own.
struct WholeRead {
    QList<PosProduct> list;
    std::vector<ProductOrder> order;
    QStringList malformed;
};

} // namespace

QString posSaleNumber(const QString &terminalCode, std::int64_t n)
{
    return terminalCode + QLatin1Char('-') + QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

class LocalPosRepository::Core : public std::enable_shared_from_this<Core> {
public:
    Core(QString branchId, SqliteDatabase &database, Replica &replica, QString terminalId, const Clock &clock,
         PinHasher hasher, std::function<std::unique_ptr<SqliteDatabase>()> openConnection)
        : branchId(std::move(branchId)),
          terminalId(std::move(terminalId)),
          database(&database),
          replica(&replica),
          clock(&clock),
          hasher(hasher),
          statements(database),
          openConnection(std::move(openConnection))
    {
    }

    const QString branchId;
    const QString terminalId;
    SqliteDatabase *const database;
    Replica *const replica;
    const Clock *const clock;
    const PinHasher hasher;
    // Operations that check and then write, one at a time.
    SerialChain writes;
    StatementCache statements;
    // Further connections, for whole product lists read off the event loop; none reads them here.
    const std::function<std::unique_ptr<SqliteDatabase>()> openConnection;
    // A product watcher with the list it was last given, and the newest product mark that list
    // has taken in (none before the first list).
    struct Watcher {
        QPointer<ProductSubscription> subscription;
        QString branch;
        bool queued = false;
        // A whole read is under way on another connection; asked again meanwhile.
        bool reading = false;
        bool askedAgain = false;
        std::optional<std::int64_t> seen;
        QList<PosProduct> list;
        std::vector<ProductOrder> order;
    };
    std::vector<std::shared_ptr<Watcher>> watchers;
    bool disposed = false;
    // Malformed catalogue rows already written to the log.
    QSet<QString> reported;

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(clock->nowMs()).toLocalTime(); }
    QString nowText() const { return storedTimeText(clock->nowMs()); }

    // Runs step on the write chain with the core kept alive until it has ended.
    template<typename T>
    static QCoro::Task<T> serial(const std::shared_ptr<Core> &self,
                                 std::function<QCoro::Task<T>(std::shared_ptr<Core>)> step)
    {
        return self->writes.run<T>([self, step = std::move(step)]() { return step(self); });
    }

    // --- rows to values ------------------------------------------------------------------

    QString cashierNameOf(const QString &cashierId)
    {
        const auto name = statements("SELECT name FROM pos_cashiers WHERE id = ?");
        name->bindText(1, cashierId);
        if (name->step() && name->storedAt(0) == SqliteStatement::Stored::text)
            return name->textAt(0);
        return tillStrings().current().formerCashier;
    }

    static Cashier cashierFrom(const SqliteStatement &statement)
    {
        const StoredRow row(statement, "pos_cashiers", statement.textAt(0));
        Cashier cashier{row.text(0, "id"), row.text(1, "name")};
        if (!statement.isNull(2))
            cashier.role = named(row, 2, "role", &cashierRoleFromName);
        return cashier;
    }

    static Terminal terminalFrom(const SqliteStatement &statement)
    {
        const StoredRow row(statement, "pos_terminals", statement.textAt(0));
        return Terminal{row.text(0, "id"),
                        row.text(1, "code"),
                        row.text(2, "name"),
                        row.text(3, "branch_id"),
                        row.text(4, "branch_name"),
                        row.optionalInteger(5, "max_shifts").value_or(1)};
    }

    std::optional<Terminal> terminal(const QString &id)
    {
        const auto terminal = statements("SELECT " + terminalColumns + " FROM pos_terminals WHERE id = ?");
        terminal->bindText(1, id);
        if (!terminal->step())
            return std::nullopt;
        return terminalFrom(*terminal);
    }

    Terminal requireTerminal(const QString &id)
    {
        std::optional<Terminal> found = terminal(id);
        if (!found)
            throw PosNotFound(QStringLiteral("terminal"));
        return std::move(*found);
    }

    bool terminalExists(const QString &id)
    {
        const auto terminal = statements("SELECT 1 FROM pos_terminals WHERE id = ?");
        terminal->bindText(1, id);
        return terminal->step();
    }

    QList<Cashier> terminalCashiers()
    {
        if (!terminalExists(terminalId))
            throw PosNotFound(QStringLiteral("terminal"));
        const auto cashiers = statements(
            "SELECT id, name, role FROM pos_cashiers WHERE is_active = 1 AND branch_id = ?"
            " AND id IN (SELECT cashier_id FROM pos_terminal_cashiers WHERE terminal_id = ?) ORDER BY name, id");
        cashiers->bindText(1, branchId).bindText(2, terminalId);
        QList<Cashier> list;
        while (cashiers->step())
            list.append(cashierFrom(*cashiers));
        return list;
    }

    std::optional<CashierWithPin> activeCashier(const QString &id)
    {
        const auto cashier = statements("SELECT id, name, role, pin_hash FROM pos_cashiers WHERE id = ? AND is_active = 1");
        cashier->bindText(1, id);
        if (!cashier->step())
            return std::nullopt;
        // A hash that is not text is no hash: it never matches, like a malformed one.
        std::optional<QString> hash;
        if (cashier->storedAt(3) == SqliteStatement::Stored::text)
            hash = cashier->textAt(3);
        return CashierWithPin{cashierFrom(*cashier), std::move(hash)};
    }

    Shift shiftFrom(const SqliteStatement &statement)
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
        const auto sales = statements("SELECT id, payment_method, total FROM pos_sales WHERE shift_id = ?");
        sales->bindText(1, shift.id);
        while (sales->step()) {
            if (sales->storedAt(2) != SqliteStatement::Stored::integer) {
                reportSale(QStringLiteral("pos_sales %1: total is not an integer").arg(sales->textAt(0)));
                continue;
            }
            const std::int64_t total = sales->intAt(2);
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
            Money sum = 0;
            Money methodSum = 0;
            if (__builtin_add_overflow(shift.totalSales, total, &sum)
                || (byMethod && __builtin_add_overflow(*byMethod, total, &methodSum))) {
                reportSale(QStringLiteral("pos_sales %1: total is out of range").arg(sales->textAt(0)));
                continue;
            }
            ++shift.totalTransactions;
            shift.totalSales = sum;
            if (byMethod)
                *byMethod = methodSum;
        }
        return shift;
    }

    std::optional<Shift> shift(const QString &id)
    {
        const auto shift = statements("SELECT " + shiftColumns + " FROM pos_shifts WHERE id = ?");
        shift->bindText(1, id);
        if (!shift->step())
            return std::nullopt;
        return shiftFrom(*shift);
    }

    Shift requireShift(const QString &id)
    {
        std::optional<Shift> found = shift(id);
        if (!found)
            throw PosNotFound(QStringLiteral("shift"));
        return std::move(*found);
    }

    std::optional<Shift> oldestOpenShiftOf(const QString &cashierId)
    {
        const auto shift = statements("SELECT " + shiftColumns
                                      + " FROM pos_shifts WHERE cashier_id = ? AND status = 'open'"
                                        " ORDER BY opened_at, id LIMIT 1");
        shift->bindText(1, cashierId);
        if (!shift->step())
            return std::nullopt;
        return shiftFrom(*shift);
    }

    std::optional<Sale> sale(const QString &id)
    {
        const auto stored = statements(
            "SELECT id, number, branch_id, terminal_id, shift_id, cashier_id, payment_method, amount_paid, change,"
            " subtotal, discount_total, taxable, tax, total, item_count, created_at FROM pos_sales WHERE id = ?");
        stored->bindText(1, id);
        if (!stored->step())
            return std::nullopt;
        const StoredRow row(*stored, "pos_sales", id);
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

        const auto lines = statements("SELECT id, item_id, name, unit_price, qty, discount_type, discount_value,"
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

    // The branch's products, or only those of the given items; malformed ones are left out, with
    // one log line each. With order, each kept product's place in the list is added to it.
    QList<PosProduct> products(const QString &branch, const QStringList *onlyItems = nullptr,
                               std::vector<ProductOrder> *order = nullptr)
    {
        QStringList malformed;
        QList<PosProduct> list = readProducts(statements, branch, onlyItems, order, malformed);
        for (const QString &line : malformed)
            report(line);
        return list;
    }

    void report(const QString &malformed)
    {
        if (reported.contains(malformed))
            return;
        reported.insert(malformed);
        qWarning().noquote() << "A product is left out of the till's list:" << malformed;
    }

    void reportSale(const QString &malformed)
    {
        if (reported.contains(malformed))
            return;
        reported.insert(malformed);
        qWarning().noquote() << "A sale is left out of its shift's sums:" << malformed;
    }

    // --- the PIN check -------------------------------------------------------------------

    std::optional<QDateTime> lockedUntil(const QString &cashierId)
    {
        const auto lockout = statements("SELECT cashier_id, locked_until FROM pos_pin_lockouts WHERE cashier_id = ?");
        lockout->bindText(1, cashierId);
        if (!lockout->step())
            return std::nullopt;
        const std::optional<QDateTime> until = StoredRow(*lockout, "pos_pin_lockouts", cashierId).optionalTime(1, "locked_until");
        if (until && *until > now())
            return until;
        return std::nullopt;
    }

    void recordFailure(const QString &cashierId)
    {
        std::int64_t failed = 0;
        {
            const auto count = statements("SELECT failed_count FROM pos_pin_lockouts WHERE cashier_id = ?");
            count->bindText(1, cashierId);
            if (count->step())
                failed = StoredRow(*count, "pos_pin_lockouts", cashierId).integer(0, "failed_count");
        }
        const auto store = statements(
            "INSERT INTO pos_pin_lockouts (cashier_id, failed_count, locked_until) VALUES (?, ?, ?)"
            " ON CONFLICT (cashier_id) DO UPDATE SET failed_count = excluded.failed_count,"
            " locked_until = excluded.locked_until");
        store->bindText(1, cashierId);
        if (failed + 1 >= failuresBeforeLockout)
            store->bindInt(2, 0).bindText(3, storedTimeText(clock->nowMs() + std::chrono::milliseconds(lockout).count()));
        else
            store->bindInt(2, failed + 1).bindNull(3);
        store->run();
    }

    void forgetFailures(const QString &cashierId)
    {
        const auto forget = statements("DELETE FROM pos_pin_lockouts WHERE cashier_id = ?");
        forget->bindText(1, cashierId);
        forget->run();
    }

    static QCoro::Task<Cashier> verifyPin(std::shared_ptr<Core> self, QString cashierId, QString pin)
    {
        const std::optional<CashierWithPin> found = self->activeCashier(cashierId);
        if (!found)
            throw PosNotFound(QStringLiteral("cashier"));
        if (const std::optional<QDateTime> until = self->lockedUntil(cashierId))
            throw PinLocked(*until);
        bool matches = false;
        if (found->pinHash) {
            QCoro::Task<bool> verifying = self->hasher.verify(pin, *found->pinHash);
            matches = co_await std::move(verifying);
        }
        // The count is read and written after the wait, in one go, so no failure is lost.
        if (matches) {
            self->forgetFailures(cashierId);
            co_return Cashier(found->cashier);
        }
        self->recordFailure(cashierId);
        if (const std::optional<QDateTime> until = self->lockedUntil(cashierId))
            throw PinLocked(*until);
        throw InvalidPin();
    }

    static QCoro::Task<Cashier> verifyTerminalPin(std::shared_ptr<Core> self, std::optional<QString> cashierId,
                                                  QString pin)
    {
        const QList<Cashier> onTerminal = self->terminalCashiers();
        if (cashierId) {
            const bool listed = std::any_of(onTerminal.begin(), onTerminal.end(),
                                            [&](const Cashier &cashier) { return cashier.id == *cashierId; });
            if (!listed)
                throw InvalidPin();
            QCoro::Task<Cashier> verifying = verifyPin(self, *cashierId, pin);
            co_return co_await std::move(verifying);
        }
        // Names the one unlocked cashier whose PIN this is; it counts no failure.
        QList<Cashier> matches;
        for (const Cashier &cashier : onTerminal) {
            if (self->lockedUntil(cashier.id))
                continue;
            const std::optional<CashierWithPin> found = self->activeCashier(cashier.id);
            if (!found || !found->pinHash)
                continue;
            QCoro::Task<bool> verifying = self->hasher.verify(pin, *found->pinHash);
            if (co_await std::move(verifying))
                matches.append(cashier);
        }
        if (matches.size() != 1)
            throw InvalidPin();
        co_return Cashier(matches.first());
    }

    // --- writes --------------------------------------------------------------------------

    static QCoro::Task<void> write(std::shared_ptr<Core> self, QString branch, std::vector<LocalWrite> writes)
    {
        QCoro::Task<ChangeBatch> writing = self->replica->write(SyncScope::branch(branch), std::move(writes));
        co_await std::move(writing);
    }

    static QCoro::Task<Shift> openShift(std::shared_ptr<Core> self, QString branch, Cashier cashier, QString notes,
                                        Money openingCash, QString terminalId)
    {
        const Terminal terminal = self->requireTerminal(terminalId);
        if (self->oldestOpenShiftOf(cashier.id))
            throw ShiftOpenElsewhere();
        std::int64_t open = 0;
        {
            const auto count = self->statements("SELECT count(*) FROM pos_shifts WHERE terminal_id = ? AND status = 'open'");
            count->bindText(1, terminalId);
            count->step();
            open = count->intAt(0);
        }
        if (open >= terminal.maxShifts)
            throw TerminalFull();

        const QString id = uuidV7(*self->clock, RandomSource::secure());
        std::vector<LocalWrite> writes{{QStringLiteral("pos_shifts"),
                                        id,
                                        ChangeOp::insert,
                                        {{"branch_id", branch},
                                         {"branch_name", terminal.branchName},
                                         {"terminal_id", terminalId},
                                         {"cashier_id", cashier.id},
                                         {"opened_at", self->nowText()},
                                         {"opening_cash", openingCash},
                                         {"opening_notes", valueOf(trimmedOrNone(notes))},
                                         {"status", nameOf(ShiftStatus::open)}}}};
        QCoro::Task<void> writing = write(self, branch, std::move(writes));
        co_await std::move(writing);
        co_return self->requireShift(id);
    }

    static QCoro::Task<Shift> close(std::shared_ptr<Core> self, QString shiftId, Money countedCash, QString notes,
                                    std::optional<Cashier> supervisor)
    {
        const Shift shift = self->requireShift(shiftId);
        if (supervisor) {
            const bool supervises = supervisor->role == CashierRole::manager || supervisor->role == CashierRole::admin;
            if (!supervises && supervisor->id != shift.cashierId)
                throw PosForbidden();
        }
        // A closed shift keeps its first close: a second one would overwrite the count.
        if (shift.status == ShiftStatus::closed)
            co_return Shift(shift);
        SyncColumns columns{{"status", nameOf(ShiftStatus::closed)},
                            {"closed_at", self->nowText()},
                            {"closing_cash", countedCash},
                            {"closing_notes", valueOf(trimmedOrNone(notes))}};
        if (supervisor)
            columns.emplace("force_closed_by", supervisor->id);
        std::vector<LocalWrite> writes{{QStringLiteral("pos_shifts"), shiftId, ChangeOp::update, std::move(columns)}};
        QCoro::Task<void> writing = write(self, shift.branchId, std::move(writes));
        co_await std::move(writing);
        co_return self->requireShift(shiftId);
    }

    static QCoro::Task<Sale> createSale(std::shared_ptr<Core> self, SaleDraft draft)
    {
        if (std::optional<Sale> stored = self->sale(draft.clientSaleId))
            co_return Sale(std::move(*stored));
        {
            const auto open = self->statements("SELECT 1 FROM pos_shifts WHERE id = ? AND status = 'open' AND branch_id = ?");
            open->bindText(1, draft.shiftId).bindText(2, draft.branchId);
            if (!open->step())
                throw PosNotFound(QStringLiteral("shift"));
        }

        // Units wanted per variant (per item without variants), in the order of their first line.
        QList<std::pair<QString, std::int64_t>> wanted;
        QStringList items;
        for (const PosCartLine &line : draft.lines) {
            const QString key = stockKey(line.productId, line.variantId);
            const auto entry = std::find_if(wanted.begin(), wanted.end(), [&](const auto &pair) { return pair.first == key; });
            if (entry == wanted.end())
                wanted.append({key, line.qty});
            else
                entry->second += line.qty;
            if (!items.contains(line.productId))
                items.append(line.productId);
        }
        const QList<PosProduct> onSale = self->products(draft.branchId, &items);
        for (const auto &[key, units] : wanted) {
            const auto product = std::find_if(onSale.begin(), onSale.end(), [&key](const PosProduct &candidate) {
                return stockKey(candidate.id, candidate.variantId) == key;
            });
            if (product == onSale.end())
                throw PosNotFound(QStringLiteral("product"));
            if (product->stock < units)
                throw InsufficientStock(product->name, product->stock, units);
        }

        const Terminal terminal = self->requireTerminal(draft.terminalId);
        std::int64_t earlier = 0;
        {
            const auto count = self->statements("SELECT sales FROM pos_terminal_sales WHERE terminal_id = ?");
            count->bindText(1, draft.terminalId);
            if (count->step())
                earlier = count->intAt(0);
        }
        const QString &saleId = draft.clientSaleId;
        const QString at = self->nowText();

        std::vector<LocalWrite> writes;
        writes.reserve(std::size_t(1 + 2 * draft.lines.size()));
        writes.push_back({QStringLiteral("pos_sales"),
                          saleId,
                          ChangeOp::insert,
                          {{"number", posSaleNumber(terminal.code, earlier + 1)},
                           {"branch_id", draft.branchId},
                           {"terminal_id", draft.terminalId},
                           {"shift_id", draft.shiftId},
                           {"cashier_id", draft.cashierId},
                           {"payment_method", nameOf(draft.payment.method)},
                           {"amount_paid", draft.payment.amountPaid},
                           {"change", draft.payment.change},
                           {"subtotal", draft.totals.subtotal},
                           {"discount_total", draft.totals.discountAmount},
                           {"taxable", draft.totals.taxable},
                           {"tax", draft.totals.tax},
                           {"total", draft.totals.total},
                           {"item_count", draft.totals.itemCount},
                           {"order_discount_type", nameOf(draft.orderDiscount.type)},
                           {"order_discount_value", draft.orderDiscount.value},
                           {"created_at", at}}});
        std::int64_t position = 0;
        for (const PosCartLine &line : draft.lines) {
            ++position;
            const QString lineId = saleId + QLatin1Char('-') + QString::number(position);
            writes.push_back({QStringLiteral("pos_sale_lines"),
                              lineId,
                              ChangeOp::insert,
                              {{"sale_id", saleId},
                               {"position", position},
                               {"item_id", line.productId},
                               {"variant_id", valueOf(line.variantId)},
                               {"name", line.name},
                               {"unit_price", line.unitPrice},
                               {"qty", line.qty},
                               {"discount_type", nameOf(line.discount.type)},
                               {"discount_value", line.discount.value}}});
            writes.push_back({QStringLiteral("catalog_stock_movements"),
                              lineId,
                              ChangeOp::insert,
                              {{"branch_id", draft.branchId},
                               {"item_id", line.productId},
                               {"variant_id", stockKey(line.productId, line.variantId)},
                               {"delta", -line.qty},
                               {"reason", salesReason},
                               {"reference_type", salesReason},
                               {"reference_id", saleId},
                               {"created_at", at}}});
        }
        QCoro::Task<void> writing = write(self, draft.branchId, std::move(writes));
        co_await std::move(writing);
        self->notifyChanged();
        std::optional<Sale> sale = self->sale(saleId);
        if (!sale)
            throw StateError("The sale was written but does not read back");
        co_return Sale(std::move(*sale));
    }

    static QCoro::Task<void> registerTerminal(std::shared_ptr<Core> self, QString branchName, QString code, QString name)
    {
        if (self->terminalExists(self->terminalId))
            co_return;
        std::vector<LocalWrite> writes{{QStringLiteral("pos_terminals"),
                                        self->terminalId,
                                        ChangeOp::insert,
                                        {{"code", code},
                                         {"name", name},
                                         {"branch_id", self->branchId},
                                         {"branch_name", branchName},
                                         {"max_shifts", std::int64_t(1)}}}};
        QCoro::Task<void> writing = write(self, self->branchId, std::move(writes));
        co_await std::move(writing);
        self->notifyChanged();
    }

    static QCoro::Task<void> reportVersion(std::shared_ptr<Core> self, QString text)
    {
        QCoro::Task<std::optional<SyncColumns>> reading = self->replica->read(QStringLiteral("pos_terminals"), self->terminalId);
        const std::optional<SyncColumns> row = co_await std::move(reading);
        if (!row)
            co_return;
        if (const auto app = row->find(QStringLiteral("app")); app != row->end() && app->second == SyncValue(text))
            co_return;
        std::vector<LocalWrite> writes{{QStringLiteral("pos_terminals"), self->terminalId, ChangeOp::update, {{"app", text}}}};
        QCoro::Task<void> writing = write(self, self->branchId, std::move(writes));
        co_await std::move(writing);
    }

    static QCoro::Task<void> refreshRoster(std::shared_ptr<Core> self)
    {
        self->database->execute("DELETE FROM pos_pin_lockouts WHERE cashier_id NOT IN"
                                " (SELECT id FROM pos_cashiers WHERE is_active = 1 AND id IS NOT NULL)");
        std::vector<LocalWrite> writes;
        {
            const auto unlinked = self->statements(
                "SELECT id FROM pos_cashiers WHERE branch_id = ? AND is_active = 1 AND id IS NOT NULL AND id NOT IN"
                " (SELECT cashier_id FROM pos_terminal_cashiers WHERE terminal_id = ? AND cashier_id IS NOT NULL)"
                " ORDER BY id");
            unlinked->bindText(1, self->branchId).bindText(2, self->terminalId);
            while (unlinked->step()) {
                const QString cashierId = StoredRow(*unlinked, "pos_cashiers", unlinked->textAt(0)).text(0, "id");
                writes.push_back({QStringLiteral("pos_terminal_cashiers"),
                                  self->terminalId + QLatin1Char(':') + cashierId,
                                  ChangeOp::insert,
                                  {{"terminal_id", self->terminalId}, {"cashier_id", cashierId}}});
            }
        }
        if (writes.empty())
            co_return;
        QCoro::Task<void> writing = write(self, self->branchId, std::move(writes));
        co_await std::move(writing);
        self->notifyChanged();
    }

    // --- product watchers ----------------------------------------------------------------

    std::int64_t newestMark()
    {
        const auto newest = statements("SELECT coalesce(max(mark), 0) FROM pos_product_marks");
        newest->step();
        return newest->intAt(0);
    }

    enum class Refreshed { unchanged, changed, wholeNeeded };

    // Brings the watcher's list up to the store: only the items marked since its last read are
    // read again, their products put back in their places. The whole list is needed when it has
    // none yet or too many items changed. The watcher is left as it was when a read fails.
    Refreshed refresh(Watcher &watcher)
    {
        if (watcher.seen) {
            QStringList items;
            std::int64_t newest = *watcher.seen;
            {
                const auto marked = statements("SELECT item_id, mark FROM pos_product_marks WHERE mark > ? ORDER BY mark");
                marked->bindInt(1, *watcher.seen);
                while (marked->step() && items.size() <= itemsReadApart) {
                    if (marked->storedAt(0) == SqliteStatement::Stored::text)
                        items.append(marked->textAt(0));
                    newest = marked->intAt(1);
                }
            }
            if (newest == *watcher.seen)
                return Refreshed::unchanged;
            if (items.size() <= itemsReadApart) {
                std::vector<ProductOrder> freshOrder;
                const QList<PosProduct> fresh = items.isEmpty() ? QList<PosProduct>() : products(watcher.branch, &items, &freshOrder);
                const QSet<QString> changed(items.begin(), items.end());
                QList<PosProduct> list;
                std::vector<ProductOrder> order;
                list.reserve(watcher.list.size() + fresh.size());
                order.reserve(watcher.order.size() + freshOrder.size());
                for (qsizetype i = 0; i < watcher.list.size(); ++i) {
                    if (!changed.contains(watcher.list[i].id)) {
                        list.append(watcher.list[i]);
                        order.push_back(std::move(watcher.order[std::size_t(i)]));
                    }
                }
                for (qsizetype k = 0; k < fresh.size(); ++k) {
                    const auto place = std::upper_bound(order.begin(), order.end(), freshOrder[std::size_t(k)]);
                    list.insert(place - order.begin(), fresh[k]);
                    order.insert(place, std::move(freshOrder[std::size_t(k)]));
                }
                watcher.list = std::move(list);
                watcher.order = std::move(order);
                watcher.seen = newest;
                return Refreshed::changed;
            }
        }
        return Refreshed::wholeNeeded;
    }

    // The whole list, read here. The newest mark is read first: whatever changes during the read
    // is read again next time.
    void readWhole(Watcher &watcher)
    {
        const std::int64_t newest = newestMark();
        std::vector<ProductOrder> order;
        QList<PosProduct> list = products(watcher.branch, nullptr, &order);
        watcher.list = std::move(list);
        watcher.order = std::move(order);
        watcher.seen = newest;
    }

    // The whole list, read on a connection of its own on a thread of its own, as snapshot
    // installs are: a long read never holds the event loop. The list is given when it lands.
    void readWholeApart(const std::shared_ptr<Watcher> &watcher)
    {
        watcher->reading = true;
        const std::int64_t newest = newestMark();
        auto promise = std::make_shared<QPromise<WholeRead>>();
        QFuture<WholeRead> future = promise->future();
        promise->start();
        std::thread([promise, open = openConnection, branch = watcher->branch] {
            try {
                const std::unique_ptr<SqliteDatabase> connection = open();
                StatementCache cache(*connection);
                WholeRead read;
                read.list = readProducts(cache, branch, nullptr, &read.order, read.malformed);
                cache.clear();
                promise->addResult(std::move(read));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        }).detach();
        std::weak_ptr<Core> weak = weak_from_this();
        std::weak_ptr<Watcher> weakWatcher = watcher;
        future.then(watcher->subscription.data(), [weak, weakWatcher, newest](QFuture<WholeRead> done) {
            const std::shared_ptr<Core> self = weak.lock();
            const std::shared_ptr<Watcher> alive = weakWatcher.lock();
            if (!self || !alive)
                return;
            alive->reading = false;
            if (self->disposed || !alive->subscription)
                return;
            try {
                WholeRead read = done.result();
                for (const QString &line : read.malformed)
                    self->report(line);
                alive->list = std::move(read.list);
                alive->order = std::move(read.order);
                alive->seen = newest;
            } catch (...) {
                emit alive->subscription->failed(std::current_exception());
                return;
            }
            emit alive->subscription->productsChanged(alive->list);
            if (std::exchange(alive->askedAgain, false))
                self->give(alive);
        });
    }

    // Reads the changes when the event loop comes to it, once however often it was asked
    // meanwhile, and gives the list to the subscription when it changed, unless the subscription
    // or the repository has gone, or the repository was disposed, meanwhile.
    void give(const std::shared_ptr<Watcher> &watcher)
    {
        if (watcher->reading)
            watcher->askedAgain = true;
        if (watcher->queued || watcher->reading || !watcher->subscription)
            return;
        watcher->queued = true;
        std::weak_ptr<Core> weak = weak_from_this();
        std::weak_ptr<Watcher> weakWatcher = watcher;
        QMetaObject::invokeMethod(
            watcher->subscription.data(),
            [weak, weakWatcher] {
                const std::shared_ptr<Core> self = weak.lock();
                const std::shared_ptr<Watcher> alive = weakWatcher.lock();
                if (!self || !alive)
                    return;
                alive->queued = false;
                if (self->disposed || !alive->subscription)
                    return;
                Refreshed refreshed = Refreshed::unchanged;
                try {
                    refreshed = self->refresh(*alive);
                    if (refreshed == Refreshed::wholeNeeded && self->openConnection) {
                        self->readWholeApart(alive);
                        return;
                    }
                    if (refreshed == Refreshed::wholeNeeded)
                        self->readWhole(*alive);
                } catch (...) {
                    emit alive->subscription->failed(std::current_exception());
                    return;
                }
                if (refreshed != Refreshed::unchanged)
                    emit alive->subscription->productsChanged(alive->list);
            },
            Qt::QueuedConnection);
    }

    void notifyChanged()
    {
        if (disposed)
            return;
        std::erase_if(watchers, [](const auto &watcher) { return watcher->subscription.isNull(); });
        for (const auto &watcher : watchers)
            give(watcher);
    }
};

LocalPosRepository::LocalPosRepository(QString branchId, SqliteDatabase &database, Replica &replica, QString terminalId,
                                       const Clock &clock, PinHasher hasher,
                                       std::function<std::unique_ptr<SqliteDatabase>()> openConnection)
{
    for (const SyncScope &scope : {SyncScope::company(), SyncScope::branch(branchId), SyncScope::kiosk(branchId)}) {
        if (!replica.scopes().contains(scope))
            throw ArgumentError("The replica must hold " + scope.toString().toStdString(), "replica");
    }
    ensureTillTallies(database);
    core_ = std::make_shared<Core>(std::move(branchId), database, replica, std::move(terminalId), clock, hasher,
                                   std::move(openConnection));
}

LocalPosRepository::~LocalPosRepository() = default;

std::unique_ptr<ProductSubscription> LocalPosRepository::watchProducts(QString branchId)
{
    auto subscription = std::make_unique<ProductSubscription>();
    if (!core_->disposed) {
        auto watcher = std::make_shared<Core::Watcher>();
        watcher->subscription = subscription.get();
        watcher->branch = std::move(branchId);
        core_->watchers.push_back(watcher);
        core_->give(watcher);
    }
    return subscription;
}

QCoro::Task<QList<Cashier>> LocalPosRepository::terminalCashiers()
{
    co_return core_->terminalCashiers();
}

QCoro::Task<QList<ScheduledCashier>> LocalPosRepository::scheduledCashiers(QString branchId, QDate)
{
    const auto cashiers =
        core_->statements("SELECT id, name, role FROM pos_cashiers WHERE branch_id = ? AND is_active = 1 ORDER BY name, id");
    cashiers->bindText(1, branchId);
    QList<ScheduledCashier> roster;
    while (cashiers->step())
        roster.append({Core::cashierFrom(*cashiers), QStringLiteral("Shift"), QStringLiteral("00:00"), QStringLiteral("23:59")});
    co_return roster;
}

QCoro::Task<Cashier> LocalPosRepository::verifyTerminalPin(std::optional<QString> cashierId, QString pin)
{
    return Core::verifyTerminalPin(core_, std::move(cashierId), std::move(pin));
}

QCoro::Task<Cashier> LocalPosRepository::verifyPin(QString cashierId, QString pin)
{
    return Core::verifyPin(core_, std::move(cashierId), std::move(pin));
}

QCoro::Task<Terminal> LocalPosRepository::deviceTerminal(QString terminalId)
{
    co_return core_->requireTerminal(terminalId);
}

QCoro::Task<QList<TerminalAvailability>> LocalPosRepository::listTerminals(QString branchId)
{
    Core &core = *core_;
    QList<TerminalAvailability> list;
    const auto terminals =
        core.statements("SELECT " + terminalColumns + " FROM pos_terminals WHERE branch_id = ? ORDER BY code, id");
    terminals->bindText(1, branchId);
    while (terminals->step()) {
        TerminalAvailability availability{.terminal = Core::terminalFrom(*terminals)};
        const QString &id = availability.terminal.id;
        {
            const auto open = core.statements("SELECT id, cashier_id, opened_at FROM pos_shifts"
                                              " WHERE terminal_id = ? AND status = 'open' ORDER BY opened_at, id");
            open->bindText(1, id);
            while (open->step()) {
                const StoredRow row(*open, "pos_shifts", open->textAt(0));
                const QString cashierId = row.text(1, "cashier_id");
                availability.openShifts.append({row.text(0, "id"), cashierId, core.cashierNameOf(cashierId), row.time(2, "opened_at")});
            }
        }
        {
            // The latest sale or shift opening, compared as the stored texts.
            const auto last = core.statements("SELECT max(at) FROM (SELECT latest AS at FROM pos_terminal_sales"
                                              " WHERE terminal_id = ?1 UNION ALL SELECT max(opened_at) FROM pos_shifts"
                                              " WHERE terminal_id = ?1)");
            last->bindText(1, id);
            last->step();
            availability.lastActiveAt = StoredRow(*last, "pos_terminals", id).optionalTime(0, "latest created_at or opened_at");
        }
        list.append(std::move(availability));
    }
    co_return list;
}

QCoro::Task<std::optional<Shift>> LocalPosRepository::findOpenShift(QString cashierId)
{
    co_return core_->oldestOpenShiftOf(cashierId);
}

QCoro::Task<Shift> LocalPosRepository::openShift(QString branchId, Cashier cashier, QString notes, Money openingCash,
                                                QString terminalId)
{
    return Core::serial<Shift>(core_, [=](std::shared_ptr<Core> self) {
        return Core::openShift(std::move(self), branchId, cashier, notes, openingCash, terminalId);
    });
}

QCoro::Task<Shift> LocalPosRepository::getShift(QString shiftId)
{
    co_return core_->requireShift(shiftId);
}

QCoro::Task<Shift> LocalPosRepository::closeShift(QString shiftId, Money countedCash, QString notes)
{
    return Core::serial<Shift>(core_, [=](std::shared_ptr<Core> self) {
        return Core::close(std::move(self), shiftId, countedCash, notes, std::nullopt);
    });
}

QCoro::Task<Shift> LocalPosRepository::forceCloseShift(QString shiftId, Money countedCash, QString notes,
                                                      Cashier supervisor)
{
    return Core::serial<Shift>(core_, [=](std::shared_ptr<Core> self) {
        return Core::close(std::move(self), shiftId, countedCash, notes, supervisor);
    });
}

QCoro::Task<Sale> LocalPosRepository::createSale(SaleDraft draft)
{
    return Core::serial<Sale>(core_, [draft = std::move(draft)](std::shared_ptr<Core> self) {
        return Core::createSale(std::move(self), draft);
    });
}

QCoro::Task<void> LocalPosRepository::registerTerminal(QString branchName, QString code, QString name)
{
    return Core::serial<void>(core_, [=](std::shared_ptr<Core> self) {
        return Core::registerTerminal(std::move(self), branchName, code, name);
    });
}

QCoro::Task<void> LocalPosRepository::reportVersion(DeviceVersion version)
{
    const QString text = QString::fromStdString(version.encode());
    return Core::serial<void>(core_, [text](std::shared_ptr<Core> self) { return Core::reportVersion(std::move(self), text); });
}

QCoro::Task<void> LocalPosRepository::refreshRoster()
{
    return Core::serial<void>(core_, [](std::shared_ptr<Core> self) { return Core::refreshRoster(std::move(self)); });
}

void LocalPosRepository::notifyChanged() { core_->notifyChanged(); }

void LocalPosRepository::dispose()
{
    core_->disposed = true;
    core_->watchers.clear();
    core_->statements.clear();
}

} // namespace kuvra
