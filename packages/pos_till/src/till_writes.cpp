/*
 * Turns what happens at the till (shifts opened and closed, sales, the terminal's registration and
 * version, the cashier roster) into rows written through the replica. Each public method queues a
 * step on one chain, and the step checks its rules against the local tables, gathers its row
 * writes and hands them over in a single call under a branch's scope. As steps take turns, what
 * one reads, such as the count behind a sale number, is not changed by another step before it
 * writes. Steps that return a shift or a sale read it back from the tables afterwards, and those
 * that change products, terminals or links then notify the feed.
 */
#include "till_writes.h"

#include "local_pos_repository.h"
#include "product_feed.h"
#include "product_rows.h"
#include "statement_cache.h"
#include "stored_row.h"
#include "till_rows.h"

#include "pos/domain/pos_failure.h"
#include "pos/domain/stock_check.h"
#include "updates/device_version.h"

#include "sync/change.h"
#include "sync/clock.h"
#include "sync/random_source.h"
#include "sync/replica.h"
#include "sync/sqlite_database.h"
#include "sync/uuid.h"

#include <algorithm>
#include <utility>

namespace kuvra {
namespace {

// Serves as both the reason and the reference type of a sale's stock movements.
const QString salesReason = QStringLiteral("pos_sale");

// Notes of blanks only count as no notes: "  " gives none, " late " gives "late".
std::optional<QString> trimmedOrNone(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// No text becomes a default SyncValue, so that a missing note or variant is not stored as an empty
// string.
SyncValue valueOf(const std::optional<QString> &text) { return text ? SyncValue(*text) : SyncValue(); }

} // namespace

// Six digits are the least, not the most: code T1 gives T1-000042 for 42 and T1-1234567 for
// 1234567. The number is formatted on its own and then appended, so a percent sign in the terminal
// code is not taken for a placeholder.
QString posSaleNumber(const QString &terminalCode, std::int64_t n)
{
    return terminalCode + QLatin1Char('-') + QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

TillWrites::TillWrites(QString branchId, QString terminalId, SqliteDatabase &database, Replica &replica,
                       const Clock &clock, TillRows &rows, StatementCache &statements, ProductFeed &feed)
    : branchId_(std::move(branchId)),
      terminalId_(std::move(terminalId)),
      database_(database),
      replica_(replica),
      clock_(clock),
      rows_(rows),
      statements_(statements),
      feed_(feed)
{
}

// The step is called when its turn comes, not when it is queued, so its checks see what the steps
// before it have written.
template<typename T>
QCoro::Task<T> TillWrites::inTurn(const Self &self, std::function<QCoro::Task<T>(Self)> step)
{
    return self->chain_.run<T>([self, step = std::move(step)]() { return step(self); });
}

QCoro::Task<Shift> TillWrites::openShift(Self self, QString branchId, Cashier cashier, QString notes,
                                         Money openingCash, QString terminalId)
{
    // Captures by copy, since the arguments of this call may be gone by the time the step runs.
    return inTurn<Shift>(self, [=](Self writes) {
        return openingShift(std::move(writes), branchId, cashier, notes, openingCash, terminalId);
    });
}

QCoro::Task<Shift> TillWrites::closeShift(Self self, QString shiftId, Money countedCash, QString notes,
                                          std::optional<Cashier> supervisor)
{
    return inTurn<Shift>(self, [=](Self writes) {
        return closingShift(std::move(writes), shiftId, countedCash, notes, supervisor);
    });
}

QCoro::Task<Sale> TillWrites::createSale(Self self, SaleDraft draft)
{
    return inTurn<Sale>(self, [draft = std::move(draft)](Self writes) { return selling(std::move(writes), draft); });
}

QCoro::Task<void> TillWrites::registerTerminal(Self self, QString branchName, QString code, QString name)
{
    return inTurn<void>(self, [=](Self writes) {
        return registeringTerminal(std::move(writes), branchName, code, name);
    });
}

QCoro::Task<void> TillWrites::reportVersion(Self self, const DeviceVersion &version)
{
    // Encoded before queueing, because version is only a reference and need not live until the
    // step's turn.
    const QString text = QString::fromStdString(version.encode());
    return inTurn<void>(self, [text](Self writes) { return reportingVersion(std::move(writes), text); });
}

QCoro::Task<void> TillWrites::refreshRoster(Self self)
{
    return inTurn<void>(self, [](Self writes) { return refreshingRoster(std::move(writes)); });
}

QString TillWrites::nowText() const { return storedTimeText(clock_.nowMs()); }

// Hands over all the rows of one action in one call, so that a sale, its lines and its stock
// movements form one batch. The batch that comes back is not needed here.
QCoro::Task<void> TillWrites::write(Self self, QString branch, std::vector<LocalWrite> writes)
{
    QCoro::Task<ChangeBatch> writing = self->replica_.write(SyncScope::branch(branch), std::move(writes));
    co_await std::move(writing);
}

// Refuses a cashier who already has an open shift, then a terminal that is full, and writes only
// after both checks.
QCoro::Task<Shift> TillWrites::openingShift(Self self, QString branch, Cashier cashier, QString notes,
                                            Money openingCash, QString terminalId)
{
    const Terminal terminal = self->rows_.requireTerminal(terminalId);
    if (self->rows_.oldestOpenShiftOf(cashier.id))
        throw ShiftOpenElsewhere();
    std::int64_t open = 0;
    {
        // The statement is held only inside this block and is let go before the write below.
        const auto count = self->statements_("SELECT count(*) FROM pos_shifts WHERE terminal_id = ? AND status = 'open'");
        count->bindText(1, terminalId);
        count->step();
        open = count->intAt(0);
    }
    // The new shift is not yet counted: with a maximum of 1, no open shift lets it through and one
    // open shift refuses it.
    if (open >= terminal.maxShifts)
        throw TerminalFull();

    // A version 7 UUID begins with its time in milliseconds, so the ids of later shifts sort after
    // those of earlier ones.
    const QString id = uuidV7(self->clock_, RandomSource::secure());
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
    co_return self->rows_.requireShift(id);
}

// Without a supervisor no role is checked here. The permission check comes before the look at the
// status, so someone who may not close the shift is refused even when it is already closed.
QCoro::Task<Shift> TillWrites::closingShift(Self self, QString shiftId, Money countedCash, QString notes,
                                            std::optional<Cashier> supervisor)
{
    const Shift shift = self->rows_.requireShift(shiftId);
    if (supervisor) {
        // A manager or an admin may close anyone's shift; a supervisor with another role may close
        // only their own.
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
    // Set whenever a supervisor is given, even one closing their own shift; otherwise the update
    // does not name the column.
    if (supervisor)
        columns.emplace("force_closed_by", supervisor->id);
    std::vector<LocalWrite> writes{{QStringLiteral("pos_shifts"), shiftId, ChangeOp::update, std::move(columns)}};
    // The scope is the branch stored with the shift, not the one this object was built with.
    QCoro::Task<void> writing = write(self, shift.branchId, std::move(writes));
    co_await std::move(writing);
    co_return self->rows_.requireShift(shiftId);
}

QCoro::Task<Sale> TillWrites::selling(Self self, SaleDraft draft)
{
    // The draft's own id is the sale's id, so sending a draft again returns the stored sale and
    // takes no stock twice. This comes before the shift check, so a repeat still gets its sale
    // after the shift has closed.
    if (std::optional<Sale> stored = self->rows_.sale(draft.clientSaleId))
        co_return Sale(std::move(*stored));
    {
        // A shift that is closed or belongs to another branch is reported as not found, just like
        // an unknown one.
        const auto open = self->statements_("SELECT 1 FROM pos_shifts WHERE id = ? AND status = 'open' AND branch_id = ?");
        open->bindText(1, draft.shiftId).bindText(2, draft.branchId);
        if (!open->step())
            throw PosNotFound(QStringLiteral("shift"));
    }

    // Units wanted per variant (per item without variants), in the order of their first line.
    const QList<std::pair<QString, std::int64_t>> wanted = unitsWanted(draft.lines);
    // Each item once, however many lines or variants of it are sold, since the products are read
    // by item id.
    QStringList items;
    for (const PosCartLine &line : draft.lines)
        if (!items.contains(line.productId))
            items.append(line.productId);
    // Checks the totals and not the single lines: two lines of 3 units of one variant ask for 6.
    // It runs before anything is written, on stock that already reflects the sales queued earlier.
    requireStock(wanted, self->rows_.products(draft.branchId, &items));

    const Terminal terminal = self->rows_.requireTerminal(draft.terminalId);
    // Stays 0 when the terminal has no tally row yet, so its first sale is number 1.
    std::int64_t earlier = 0;
    {
        // Reads the tally that triggers on pos_sales keep, so that numbering a sale does not mean
        // counting all earlier ones. A tally of 41 makes this sale 000042.
        const auto count = self->statements_("SELECT sales FROM pos_terminal_sales WHERE terminal_id = ?");
        count->bindText(1, draft.terminalId);
        if (count->step())
            earlier = count->intAt(0);
    }
    const QString &saleId = draft.clientSaleId;
    const QString at = self->nowText();

    std::vector<LocalWrite> writes;
    // One row for the sale and two for each line, its sale line and its stock movement: 3 lines
    // make 7 rows.
    writes.reserve(std::size_t(1 + 2 * draft.lines.size()));
    // The totals, payment and change are stored as the draft gives them; nothing is worked out
    // again here.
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
        // Positions start at 1, so the second line of sale S has the id S-2. The same id is used
        // in both tables below, which ties each stock movement to its sale line.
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
        // Stock leaves as a negative delta, so selling 3 writes -3, and the insert trigger on this
        // table lowers the tally. Unlike the sale line, which leaves the variant empty for an item
        // without variants, the movement takes its variant from stockKey, the key under which
        // stock is counted.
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
    // Told only once the write has completed, so that a reader who looks again finds the new
    // stock; a failed write tells nobody.
    self->feed_.notifyChanged();
    std::optional<Sale> sale = self->rows_.sale(saleId);
    if (!sale)
        throw StateError("The sale was written but does not read back");
    co_return Sale(std::move(*sale));
}

QCoro::Task<void> TillWrites::registeringTerminal(Self self, QString branchName, QString code, QString name)
{
    // A terminal that is already registered keeps its row, so another code or name passed here
    // does not change it.
    if (self->rows_.terminalExists(self->terminalId_))
        co_return;
    std::vector<LocalWrite> writes{{QStringLiteral("pos_terminals"),
                                    self->terminalId_,
                                    ChangeOp::insert,
                                    {{"code", code},
                                     {"name", name},
                                     {"branch_id", self->branchId_},
                                     {"branch_name", branchName},
                                     {"max_shifts", std::int64_t(1)}}}};
    QCoro::Task<void> writing = write(self, self->branchId_, std::move(writes));
    co_await std::move(writing);
    self->feed_.notifyChanged();
}

// Does nothing while the terminal has no row, so a version reported before registration is not
// kept.
QCoro::Task<void> TillWrites::reportingVersion(Self self, QString text)
{
    QCoro::Task<std::optional<SyncColumns>> reading = self->replica_.read(QStringLiteral("pos_terminals"), self->terminalId_);
    const std::optional<SyncColumns> row = co_await std::move(reading);
    if (!row)
        co_return;
    // An unchanged version is not written again, which spares the replica a batch that says
    // nothing new.
    if (const auto app = row->find(QStringLiteral("app")); app != row->end() && app->second == SyncValue(text))
        co_return;
    std::vector<LocalWrite> writes{{QStringLiteral("pos_terminals"), self->terminalId_, ChangeOp::update, {{"app", text}}}};
    QCoro::Task<void> writing = write(self, self->branchId_, std::move(writes));
    co_await std::move(writing);
}

QCoro::Task<void> TillWrites::refreshingRoster(Self self)
{
    // Clears the lockouts of cashiers who are gone or no longer active, straight in the database
    // because this table is the till's own. The IS NOT NULL matters: with a null in the list, NOT
    // IN is never true in SQL and no row would be deleted.
    self->database_.execute("DELETE FROM pos_pin_lockouts WHERE cashier_id NOT IN"
                            " (SELECT id FROM pos_cashiers WHERE is_active = 1 AND id IS NOT NULL)");
    std::vector<LocalWrite> writes;
    {
        // Active cashiers of this branch with no link to this terminal yet. Links are only added
        // here, never removed. The null check on cashier_id is needed for the same reason as
        // above.
        const auto unlinked = self->statements_(
            "SELECT id FROM pos_cashiers WHERE branch_id = ? AND is_active = 1 AND id IS NOT NULL AND id NOT IN"
            " (SELECT cashier_id FROM pos_terminal_cashiers WHERE terminal_id = ? AND cashier_id IS NOT NULL)"
            " ORDER BY id");
        unlinked->bindText(1, self->branchId_).bindText(2, self->terminalId_);
        // The links are gathered first and written after this block, so the query is not still
        // reading pos_terminal_cashiers while rows are added to it.
        while (unlinked->step()) {
            const QString cashierId = StoredRow(*unlinked, "pos_cashiers", unlinked->textAt(0)).text(0, "id");
            // The id is built from the pair, as in t1:c7 for terminal t1 and cashier c7, so one
            // pair has one possible row id.
            writes.push_back({QStringLiteral("pos_terminal_cashiers"),
                              self->terminalId_ + QLatin1Char(':') + cashierId,
                              ChangeOp::insert,
                              {{"terminal_id", self->terminalId_}, {"cashier_id", cashierId}}});
        }
    }
    // With nobody new to link, no empty batch is written and the feed is not notified.
    if (writes.empty())
        co_return;
    QCoro::Task<void> writing = write(self, self->branchId_, std::move(writes));
    co_await std::move(writing);
    self->feed_.notifyChanged();
}

} // namespace kuvra
