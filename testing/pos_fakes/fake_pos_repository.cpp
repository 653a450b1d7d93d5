/*
 * Answers the sales port from plain containers. A port call is logged, waits at its gate, and only
 * then reads or changes anything; watchProducts alone skips both log and gate. After the gate no
 * method suspends again, so on one thread its checks and the changes that follow them are not
 * interleaved with another call. Shifts are stored without their sales figures, which are added up
 * from the stored sales at each reading. Product lists are built from the shop and the stock map
 * and reach subscriptions through the event loop, so a test must let events run to see them.
 */
#include "pos_fakes/fake_pos_repository.h"

#include "pos/domain/pos_failure.h"
#include "pos/domain/stock_check.h"
#include "pos/ports/pos_ports.h"

#include "core/i18n/language.h"
#include "sync/clock.h"
#include "sync/random_source.h"
#include "sync/uuid.h"

#include <QMetaObject>

#include <algorithm>

namespace kuvra::testing {
namespace {

// The fifth wrong PIN in a row is the one that locks: four leave a count of 4, and the next makes
// 5.
constexpr int failuresBeforeLockout = 5;
constexpr qint64 lockoutMs = 15 * 60 * 1000;

// Notes made only of blanks count as no notes, so a shift holds either real text or nothing; "  ok
// " is kept as "ok".
std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

// The shop is the store's own copy, so later changes to cashiers stay inside this store. The clock
// is held by reference and must outlive it.
FakePosRepository::FakePosRepository(PosSeedShop shop, Clock &clock) : shop_(std::move(shop)), clock_(clock)
{
    // Adds instead of assigning, so two entries for the same branch and product sum up: 3 and 4
    // units give 7.
    for (const PosSeedStock &entry : shop_.stock)
        stock_[{entry.branchId, stockKey(entry.itemId, entry.variantId)}] += entry.units;
}

FakePosRepository::~FakePosRepository() = default;

QDateTime FakePosRepository::now() const { return posNow(clock_); }

void FakePosRepository::record(PosCall call, QStringList arguments) { calls_.append({call, std::move(arguments)}); }

// The wait comes before the failure, so an error queued while a call is held still hits that call
// on release.
QCoro::Task<void> FakePosRepository::passGate(PosCall call)
{
    // Looks the hold up afresh after every wait: the old entry is gone by then, and the call may
    // have been held again in the meantime, in which case it waits once more.
    for (auto held = holds_.find(call); held != holds_.end(); held = holds_.find(call)) {
        // A copy kept in this coroutine, because release() erases the map's entry while the wait
        // is still under way.
        const SharedResult<void> gate = held->second;
        co_await gate.wait();
    }
    QList<std::exception_ptr> &queued = failures_[call];
    // Each failure is used once, in the order queued: with two queued, the next two calls fail and
    // the third goes through.
    if (!queued.isEmpty())
        std::rethrow_exception(queued.takeFirst());
}

void FakePosRepository::failNext(PosCall call, std::exception_ptr error) { failures_[call].append(std::move(error)); }

// Stays in force for every later watchProducts until replaced; a null error turns it off.
// Subscriptions already being served keep getting their lists.
void FakePosRepository::failWatchers(std::exception_ptr error) { watcherFailure_ = std::move(error); }

void FakePosRepository::hold(PosCall call)
{
    // A second hold() keeps the gate already there, so a single release() still frees everyone
    // waiting on it.
    if (!holds_.contains(call))
        holds_.emplace(call, SharedResult<void>());
}

void FakePosRepository::release(PosCall call)
{
    auto held = holds_.find(call);
    if (held == holds_.end())
        return;
    // The gate is copied out and its entry erased before it opens: a caller resumed by setValue
    // looks for a hold again in passGate and must not find this one.
    SharedResult<void> gate = held->second;
    holds_.erase(held);
    gate.setValue();
}

// Includes calls that failed or are still held, since logging comes before the gate.
int FakePosRepository::count(PosCall call) const
{
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [call](const PosCallRecord &record) { return record.call == call; }));
}

// --- lookups -------------------------------------------------------------------------------

const PosSeedTerminal *FakePosRepository::terminal(const QString &terminalId) const
{
    for (const PosSeedTerminal &entry : shop_.terminals) {
        if (entry.terminal.id == terminalId)
            return &entry;
    }
    // Null means an unknown terminal; callers turn it into PosNotFound. A pointer that is found
    // leads into shop_ and is not the caller's to keep or free.
    return nullptr;
}

// A deactivated cashier looks the same as an unknown one here, so PIN checks refuse both alike.
const PosSeedCashier *FakePosRepository::activeCashier(const QString &cashierId) const
{
    for (const PosSeedCashier &cashier : shop_.cashiers) {
        if (cashier.id == cashierId && cashier.active)
            return &cashier;
    }
    return nullptr;
}

QString FakePosRepository::nameOf(const QString &cashierId) const
{
    for (const PosSeedCashier &cashier : shop_.cashiers) {
        if (cashier.id == cashierId)
            return cashier.name;
    }
    return appLanguage() == Language::english ? QStringLiteral("Former cashier") : QStringLiteral("Kasir lama");
}

// Cashiers of the shop's own terminal: active, of the shop's branch, and linked to that terminal.
// All three are needed to be listed.
QList<Cashier> FakePosRepository::linkedCashiers() const
{
    const PosSeedTerminal *own = terminal(shop_.terminalId);
    if (!own)
        throw PosNotFound(QStringLiteral("terminal"));
    QList<Cashier> cashiers;
    for (const PosSeedCashier &cashier : shop_.cashiers) {
        if (cashier.active && cashier.branchId == shop_.branchId && own->cashierIds.contains(cashier.id))
            cashiers.append({cashier.id, cashier.name, cashier.role});
    }
    // Equal names keep the shop's order. The comparison is by character code, so capitals sort
    // before small letters.
    std::stable_sort(cashiers.begin(), cashiers.end(),
                     [](const Cashier &a, const Cashier &b) { return a.name < b.name; });
    return cashiers;
}

std::optional<QDateTime> FakePosRepository::lockedUntil(const QString &cashierId) const
{
    // Looks up without inserting, so asking leaves no entry behind. A lock is over at its very end
    // time: one set at 10:00 still refuses at 10:14:59 and no longer at 10:15:00.
    const auto lockout = lockouts_.constFind(cashierId);
    if (lockout == lockouts_.constEnd() || !lockout->lockedUntil || *lockout->lockedUntil <= now())
        return std::nullopt;
    return lockout->lockedUntil;
}

// The lock is checked before the PIN, so even the right PIN is refused while it lasts. A right PIN
// afterwards wipes the count, so only wrong tries in a row add up.
Cashier FakePosRepository::checkPin(const QString &cashierId, const QString &pin)
{
    const PosSeedCashier *cashier = activeCashier(cashierId);
    if (!cashier)
        throw PosNotFound(QStringLiteral("cashier"));
    if (const auto until = lockedUntil(cashierId))
        throw PinLocked(*until);
    if (cashier->pin == pin) {
        lockouts_.remove(cashierId);
        return {cashier->id, cashier->name, cashier->role};
    }
    // The first wrong try creates the entry with a count of 0.
    Lockout &lockout = lockouts_[cashierId];
    const int failures = lockout.failedCount + 1;
    // Locking sets the count back to 0, so once the lock has run out it again takes five wrong
    // tries to lock. The other branch also clears an expired lock.
    if (failures >= failuresBeforeLockout)
        lockout = {0, now().addMSecs(lockoutMs)};
    else
        lockout = {failures, std::nullopt};
    // Asked again after the update, so the fifth wrong try is itself answered with PinLocked,
    // while the first four get InvalidPin.
    if (const auto until = lockedUntil(cashierId))
        throw PinLocked(*until);
    throw InvalidPin();
}

std::optional<Shift> FakePosRepository::oldestOpenShiftOf(const QString &cashierId) const
{
    const StoredShift *oldest = nullptr;
    // Looks across all branches and terminals. With equal opening times the shift stored first
    // wins, as only a strictly earlier one replaces it.
    for (const StoredShift &stored : shifts_) {
        if (stored.shift.cashierId == cashierId && stored.shift.status == ShiftStatus::open
            && (!oldest || stored.shift.openedAt < oldest->shift.openedAt))
            oldest = &stored;
    }
    if (!oldest)
        return std::nullopt;
    return shiftWithTotals(oldest->shift.id);
}

Shift FakePosRepository::shiftWithTotals(const QString &shiftId) const
{
    const auto stored = std::find_if(shifts_.begin(), shifts_.end(),
                                     [&](const StoredShift &entry) { return entry.shift.id == shiftId; });
    if (stored == shifts_.end())
        throw PosNotFound(QStringLiteral("shift"));
    // Works on a copy that takes the cashier's current name and then each sale of the shift. The
    // stored shift is left alone, so reading it twice does not count a sale twice.
    Shift shift = stored->shift.withCashierName(nameOf(stored->shift.cashierId));
    for (const Sale &sale : sales_) {
        if (sale.shiftId == shiftId)
            shift = shift.recordSale(sale.payment.method, sale.totals.total);
    }
    return shift;
}

// The one path by which a shift gets closed, shared by closeShift, forceCloseShift and
// closeShiftElsewhere. The closer is given only for a forced close.
Shift FakePosRepository::close(const QString &shiftId, Money countedCash, const QString &notes,
                               std::optional<QString> closer)
{
    const auto stored = std::find_if(shifts_.begin(), shifts_.end(),
                                     [&](const StoredShift &entry) { return entry.shift.id == shiftId; });
    if (stored == shifts_.end())
        throw PosNotFound(QStringLiteral("shift"));
    // Each with-call gives a changed shift, so the result has to be assigned back for the closing
    // to be kept.
    stored->shift = stored->shift.withStatus(ShiftStatus::closed)
                        .withClosedAt(now())
                        .withClosingCash(countedCash)
                        .withClosingNotes(trimmedOrNone(notes));
    if (closer)
        stored->forceClosedBy = std::move(closer);
    return shiftWithTotals(shiftId);
}

// One row per active item without variants, otherwise one per active variant. An item whose
// variants are all inactive gives no row at all, because the test for variants counts inactive
// ones too.
QList<PosProduct> FakePosRepository::products(const QString &branchId) const
{
    QList<PosSeedItem> items;
    std::copy_if(shop_.items.begin(), shop_.items.end(), std::back_inserter(items),
                 [](const PosSeedItem &item) { return item.active; });
    std::stable_sort(items.begin(), items.end(), [](const PosSeedItem &a, const PosSeedItem &b) { return a.name < b.name; });

    // A product with no stock entry in this branch reads as 0 units. It uses find because the
    // method is const and must not insert.
    const auto stockOfKey = [&](const QString &key) {
        const auto found = stock_.find({branchId, key});
        return found == stock_.end() ? std::int64_t(0) : found->second;
    };
    QList<PosProduct> list;
    for (const PosSeedItem &item : items) {
        const PosProduct base{.id = item.id,
                              .name = item.name,
                              .price = item.price,
                              .stock = stockOfKey(item.id),
                              .sku = item.sku,
                              .barcode = item.barcode,
                              .category = item.category,
                              .unit = item.unit,
                              .active = true,
                              .imageUrl = item.imageUrl};
        if (item.variants.isEmpty()) {
            list.append(base);
            continue;
        }
        // Ordered through pointers: sorting the variants themselves moved them through a merge
        // buffer that GCC took for uninitialised, and copied each one for nothing.
        std::vector<const PosSeedVariant *> variants;
        for (const PosSeedVariant &variant : item.variants) {
            if (variant.active)
                variants.push_back(&variant);
        }
        std::stable_sort(variants.begin(), variants.end(),
                         [](const PosSeedVariant *a, const PosSeedVariant *b) { return a->name < b->name; });
        for (const PosSeedVariant *variant : variants) {
            // Variant "Besar" of item "Kopi" is listed as "Kopi Besar"; a nameless variant keeps
            // the item's name. A missing SKU falls back to the item's, but the barcode is the
            // variant's own, with no fallback.
            list.append(base.withName(variant->name.isEmpty() ? item.name : item.name + QLatin1Char(' ') + variant->name)
                            .withPrice(variant->price)
                            .withStock(stockOfKey(variant->id))
                            .withSku(variant->sku ? variant->sku : item.sku)
                            .withBarcode(variant->barcode)
                            .withVariantId(variant->id));
        }
    }
    return list;
}

void FakePosRepository::notifyWatchers()
{
    // Subscriptions deleted by their owners have turned null in the list; dropping them first
    // means give() always has a live object to queue on.
    watchers_.removeIf([](const auto &watcher) { return watcher.first.isNull(); });
    for (const auto &[subscription, branchId] : watchers_)
        give(subscription.data(), products(branchId));
}

// Nothing is stored: every watcher gets this list whatever its branch, and the next stock change
// or sale sends the computed list again.
void FakePosRepository::pushProducts(const QList<PosProduct> &list)
{
    watchers_.removeIf([](const auto &watcher) { return watcher.first.isNull(); });
    for (const auto &watcher : watchers_)
        give(watcher.first.data(), list);
}

// The queued call owns its list, so a later stock change does not alter one already on its way;
// two changes in a row arrive as two lists, in order.
void FakePosRepository::give(ProductSubscription *subscription, QList<PosProduct> list)
{
    // Queued, as a store answers; a subscription deleted meanwhile gets nothing.
    QMetaObject::invokeMethod(
        subscription, [subscription, list = std::move(list)] { emit subscription->productsChanged(list); },
        Qt::QueuedConnection);
}

// --- the port ------------------------------------------------------------------------------

std::unique_ptr<ProductSubscription> FakePosRepository::watchProducts(QString branchId)
{
    auto subscription = std::make_unique<ProductSubscription>();
    ProductSubscription *raw = subscription.get();
    // A failing subscription is not added to the watchers, so it gets the error and no list
    // afterwards. The error is captured by value and later failWatchers() calls do not change it.
    if (watcherFailure_) {
        QMetaObject::invokeMethod(
            raw, [raw, error = watcherFailure_] { emit raw->failed(error); }, Qt::QueuedConnection);
        return subscription;
    }
    // The caller owns the subscription; the store keeps only a guarded pointer that turns null on
    // deletion.
    watchers_.append({raw, branchId});
    // The first list is queued as well, which lets the caller connect to the signal after this
    // returns and still receive it.
    give(raw, products(branchId));
    return subscription;
}

QCoro::Task<QList<Cashier>> FakePosRepository::terminalCashiers()
{
    record(PosCall::terminalCashiers, {});
    co_await passGate(PosCall::terminalCashiers);
    co_return linkedCashiers();
}

QList<ScheduledCashier> FakePosRepository::roster(const QString &branchId) const
{
    QList<ScheduledCashier> roster;
    // Every active cashier of the branch counts as scheduled, with hours that span the whole day.
    for (const PosSeedCashier &cashier : shop_.cashiers) {
        if (cashier.active && cashier.branchId == branchId)
            roster.append({{cashier.id, cashier.name, cashier.role}, "Shift", "00:00", "23:59"});
    }
    std::stable_sort(roster.begin(), roster.end(), [](const ScheduledCashier &a, const ScheduledCashier &b) {
        return a.cashier.name < b.cashier.name;
    });
    return roster;
}

// The day is only logged; the roster is the same for any date.
QCoro::Task<QList<ScheduledCashier>> FakePosRepository::scheduledCashiers(QString branchId, QDate day)
{
    record(PosCall::scheduledCashiers, {branchId, day.toString(Qt::ISODate)});
    co_await passGate(PosCall::scheduledCashiers);
    co_return roster(branchId);
}

QCoro::Task<Cashier> FakePosRepository::verifyTerminalPin(std::optional<QString> cashierId, QString pin)
{
    record(PosCall::verifyTerminalPin, {cashierId.value_or(QString()), pin});
    co_await passGate(PosCall::verifyTerminalPin);
    const QList<Cashier> onTerminal = linkedCashiers();
    // Without a cashier, the PIN itself has to single one out: no match and two cashiers sharing a
    // PIN are both refused. Such a try counts against nobody, so it never leads to a lock.
    if (!cashierId) {
        QList<Cashier> matches;
        for (const Cashier &cashier : onTerminal) {
            // Locked cashiers are passed over. The lookup cannot be null here, as linkedCashiers()
            // lists only active ones and nothing has suspended since.
            if (!lockedUntil(cashier.id) && activeCashier(cashier.id)->pin == pin)
                matches.append(cashier);
        }
        if (matches.size() != 1)
            throw InvalidPin();
        co_return Cashier(matches.first());
    }
    const bool listed = std::any_of(onTerminal.begin(), onTerminal.end(),
                                    [&](const Cashier &cashier) { return cashier.id == *cashierId; });
    // A cashier not on this terminal gets the same answer as a wrong PIN, and the try is not
    // counted.
    if (!listed)
        throw InvalidPin();
    co_return checkPin(*cashierId, pin);
}

// Not tied to a terminal or branch: any active cashier will do. Wrong tries share one count per
// cashier with verifyTerminalPin.
QCoro::Task<Cashier> FakePosRepository::verifyPin(QString cashierId, QString pin)
{
    record(PosCall::verifyPin, {cashierId, pin});
    co_await passGate(PosCall::verifyPin);
    co_return checkPin(cashierId, pin);
}

QCoro::Task<Terminal> FakePosRepository::deviceTerminal(QString terminalId)
{
    record(PosCall::deviceTerminal, {terminalId});
    co_await passGate(PosCall::deviceTerminal);
    const PosSeedTerminal *found = terminal(terminalId);
    if (!found)
        throw PosNotFound(QStringLiteral("terminal"));
    co_return Terminal(found->terminal);
}

QCoro::Task<QList<TerminalAvailability>> FakePosRepository::listTerminals(QString branchId)
{
    record(PosCall::listTerminals, {branchId});
    co_await passGate(PosCall::listTerminals);
    QList<TerminalAvailability> list;
    for (const PosSeedTerminal &entry : shop_.terminals) {
        if (entry.terminal.branchId != branchId)
            continue;
        TerminalAvailability availability{.terminal = entry.terminal};
        // Keeps the latest moment seen: after 08:00, a 07:30 changes nothing and a 09:15 replaces
        // it. A terminal with no shifts and no sales keeps none.
        const auto seen = [&availability](const QDateTime &moment) {
            if (!availability.lastActiveAt || *availability.lastActiveAt < moment)
                availability.lastActiveAt = moment;
        };
        for (const StoredShift &stored : shifts_) {
            const Shift &shift = stored.shift;
            if (shift.terminalId != entry.terminal.id)
                continue;
            // Closed shifts count towards the last activity too, but only open ones are listed.
            seen(shift.openedAt);
            if (shift.status == ShiftStatus::open)
                availability.openShifts.append({shift.id, shift.cashierId, nameOf(shift.cashierId), shift.openedAt});
        }
        std::stable_sort(availability.openShifts.begin(), availability.openShifts.end(),
                         [](const TerminalOpenShift &a, const TerminalOpenShift &b) { return a.openedAt < b.openedAt; });
        for (const Sale &sale : sales_) {
            if (sale.terminalId == entry.terminal.id)
                seen(sale.createdAt);
        }
        list.append(availability);
    }
    std::stable_sort(list.begin(), list.end(), [](const TerminalAvailability &a, const TerminalAvailability &b) {
        return a.terminal.code < b.terminal.code;
    });
    co_return list;
}

QCoro::Task<std::optional<Shift>> FakePosRepository::findOpenShift(QString cashierId)
{
    record(PosCall::findOpenShift, {cashierId});
    co_await passGate(PosCall::findOpenShift);
    co_return oldestOpenShiftOf(cashierId);
}

QCoro::Task<Shift> FakePosRepository::openShift(QString branchId, Cashier cashier, QString notes, Money openingCash,
                                               QString terminalId)
{
    record(PosCall::openShift, {branchId, cashier.id, notes, QString::number(openingCash), terminalId});
    co_await passGate(PosCall::openShift);
    const PosSeedTerminal *where = terminal(terminalId);
    if (!where)
        throw PosNotFound(QStringLiteral("terminal"));
    // Checked before the terminal's room, so a cashier with an open shift gets this error even if
    // the terminal is also full.
    if (oldestOpenShiftOf(cashier.id))
        throw ShiftOpenElsewhere();
    const auto openHere = std::count_if(shifts_.begin(), shifts_.end(), [&](const StoredShift &stored) {
        return stored.shift.terminalId == terminalId && stored.shift.status == ShiftStatus::open;
    });
    // With maxShifts 2, one open shift leaves room and two do not.
    if (openHere >= where->terminal.maxShifts)
        throw TerminalFull();
    // The id takes its time part from the store's clock but the rest at random, so it differs
    // between runs and tests should read it from the answer.
    const Shift shift{.id = uuidV7(clock_, RandomSource::secure()),
                      .branchId = branchId,
                      .terminalId = terminalId,
                      .cashierId = cashier.id,
                      .cashierName = cashier.name,
                      .openedAt = now(),
                      .openingCash = openingCash,
                      .status = ShiftStatus::open,
                      .branchName = where->terminal.branchName,
                      .openingNotes = trimmedOrNone(notes)};
    shifts_.append({shift, std::nullopt});
    co_return shiftWithTotals(shift.id);
}

QCoro::Task<Shift> FakePosRepository::getShift(QString shiftId)
{
    record(PosCall::getShift, {shiftId});
    co_await passGate(PosCall::getShift);
    co_return shiftWithTotals(shiftId);
}

QCoro::Task<Shift> FakePosRepository::closeShift(QString shiftId, Money countedCash, QString notes)
{
    record(PosCall::closeShift, {shiftId, QString::number(countedCash), notes});
    co_await passGate(PosCall::closeShift);
    co_return close(shiftId, countedCash, notes, std::nullopt);
}

QCoro::Task<Shift> FakePosRepository::forceCloseShift(QString shiftId, Money countedCash, QString notes,
                                                     Cashier supervisor)
{
    record(PosCall::forceCloseShift, {shiftId, QString::number(countedCash), notes, supervisor.id});
    co_await passGate(PosCall::forceCloseShift);
    // Read first, so an unknown shift is reported as such before the right to close it is judged.
    const Shift shift = shiftWithTotals(shiftId);
    const bool supervises = supervisor.role == CashierRole::manager || supervisor.role == CashierRole::admin;
    // Managers and admins may close any shift, others only their own.
    if (!supervises && supervisor.id != shift.cashierId)
        throw PosForbidden();
    co_return close(shiftId, countedCash, notes, supervisor.id);
}

QCoro::Task<Sale> FakePosRepository::createSale(SaleDraft draft)
{
    // Kept before the gate, so drafts() also holds those of failed or waiting calls, one for each
    // createSale in the log.
    drafts_.append(draft);
    record(PosCall::createSale, {draft.clientSaleId});
    co_await passGate(PosCall::createSale);

    // A draft sent again gets the stored sale back before any other check, so a retry succeeds
    // even after the shift has closed and takes no stock twice.
    const auto stored = std::find_if(sales_.begin(), sales_.end(),
                                     [&](const Sale &sale) { return sale.id == draft.clientSaleId; });
    if (stored != sales_.end())
        co_return Sale(*stored);

    const auto shift = std::find_if(shifts_.begin(), shifts_.end(),
                                    [&](const StoredShift &entry) { return entry.shift.id == draft.shiftId; });
    // An unknown shift, a closed one and one of another branch all give the same error.
    if (shift == shifts_.end() || shift->shift.status != ShiftStatus::open || shift->shift.branchId != draft.branchId)
        throw PosNotFound(QStringLiteral("shift"));

    // Wanted units per variant (per item without variants), in the order of their first line.
    const QList<std::pair<QString, std::int64_t>> wanted = unitsWanted(draft.lines);
    // Comes before any change, so a sale refused here leaves stock, sales and watchers as they
    // were.
    requireStock(wanted, products(draft.branchId));

    const PosSeedTerminal *till = terminal(draft.terminalId);
    if (!till)
        throw PosNotFound(QStringLiteral("terminal"));
    // Numbers run per terminal, from the sales stored so far: with code T1 and two earlier sales
    // the next is T1-000003. Sales are never removed, so numbers do not repeat within a terminal.
    const auto earlier = std::count_if(sales_.begin(), sales_.end(),
                                       [&](const Sale &sale) { return sale.terminalId == draft.terminalId; });
    const QString number = till->terminal.code + QLatin1Char('-') + QStringLiteral("%1").arg(earlier + 1, 6, 10, QLatin1Char('0'));

    const Sale sale{.id = draft.clientSaleId,
                    .number = number,
                    .branchId = draft.branchId,
                    .terminalId = draft.terminalId,
                    .shiftId = draft.shiftId,
                    .cashierId = draft.cashierId,
                    .cashierName = nameOf(draft.cashierId),
                    .lines = draft.lines,
                    .totals = draft.totals,
                    .payment = draft.payment,
                    .createdAt = now()};
    for (const auto &[key, units] : wanted)
        stock_[{draft.branchId, key}] -= units;
    sales_.append(sale);
    // Last, so the lists sent out already show the lowered stock.
    notifyWatchers();
    co_return Sale(sale);
}

// --- what happens elsewhere ----------------------------------------------------------------

void FakePosRepository::closeShiftElsewhere(const QString &shiftId, Money countedCash)
{
    // Neither logged nor gated, so a held or failing closeShift does not affect it and count()
    // does not see it.
    close(shiftId, countedCash, QString(), std::nullopt);
}

void FakePosRepository::setStock(const QString &branchId, const QString &itemId,
                                 const std::optional<QString> &variantId, std::int64_t units)
{
    // Replaces the units instead of adding to them.
    stock_[{branchId, stockKey(itemId, variantId)}] = units;
    notifyWatchers();
}

void FakePosRepository::setCashierActive(const QString &cashierId, bool active)
{
    // Takes effect at the next check or listing; shifts already open stay open.
    for (PosSeedCashier &cashier : shop_.cashiers) {
        if (cashier.id == cashierId)
            cashier.active = active;
    }
}

std::int64_t FakePosRepository::stockOf(const QString &branchId, const QString &itemId,
                                        const std::optional<QString> &variantId) const
{
    // Uses the same key as the seed and setStock, and reads 0 for a product never stocked without
    // creating an entry.
    const auto found = stock_.find({branchId, stockKey(itemId, variantId)});
    return found == stock_.end() ? 0 : found->second;
}

} // namespace kuvra::testing
