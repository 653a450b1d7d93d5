/*
 * Translates enum values to their stored names and back. One table per enum serves both
 * directions, so the two cannot drift apart; the public functions only pick the table.
 */
#include "pos/domain/pos_enums.h"

#include <array>
#include <utility>

namespace kuvra {
namespace {

// N must equal the number of rows. Too small does not compile; too large leaves a spare entry with
// a null name, which would match empty text.
template<typename Enum, std::size_t N>
using NameTable = std::array<std::pair<Enum, const char *>, N>;

// These spellings are what gets stored or sent, so changing one makes values already written under
// the old name unreadable.
constexpr NameTable<DiscountType, 2> discountTypes{{{DiscountType::percent, "percent"}, {DiscountType::fixed, "fixed"}}};
constexpr NameTable<PosPaymentMethod, 3> paymentMethods{
    {{PosPaymentMethod::cash, "cash"}, {PosPaymentMethod::card, "card"}, {PosPaymentMethod::qris, "qris"}}};
constexpr NameTable<ShiftStatus, 2> shiftStatuses{{{ShiftStatus::open, "open"}, {ShiftStatus::closed, "closed"}}};
constexpr NameTable<CashierRole, 4> cashierRoles{{{CashierRole::cashier, "cashier"},
                                                  {CashierRole::senior, "senior"},
                                                  {CashierRole::manager, "manager"},
                                                  {CashierRole::admin, "admin"}}};

// A value without a row gives a null string, and the compiler does not point out the gap: a new
// enumerator needs its row here as well.
template<typename Enum, std::size_t N>
QString nameIn(const NameTable<Enum, N> &table, Enum value)
{
    for (const auto &[entry, name] : table) {
        if (entry == value)
            return QString::fromLatin1(name);
    }
    return QString();
}

// The match is exact and case-sensitive: "cash" is found, "Cash" or "cash " is not.
template<typename Enum, std::size_t N>
std::optional<Enum> valueIn(const NameTable<Enum, N> &table, const QString &name)
{
    for (const auto &[entry, entryName] : table) {
        if (name == QLatin1String(entryName))
            return entry;
    }
    return std::nullopt;
}

} // namespace

QString nameOf(DiscountType type) { return nameIn(discountTypes, type); }
QString nameOf(PosPaymentMethod method) { return nameIn(paymentMethods, method); }
QString nameOf(ShiftStatus status) { return nameIn(shiftStatuses, status); }
QString nameOf(CashierRole role) { return nameIn(cashierRoles, role); }

// Functions cannot be overloaded by return type alone, so this direction needs a separate name for
// each enum.
std::optional<DiscountType> discountTypeFromName(const QString &name) { return valueIn(discountTypes, name); }
std::optional<PosPaymentMethod> paymentMethodFromName(const QString &name) { return valueIn(paymentMethods, name); }
std::optional<ShiftStatus> shiftStatusFromName(const QString &name) { return valueIn(shiftStatuses, name); }
std::optional<CashierRole> cashierRoleFromName(const QString &name) { return valueIn(cashierRoles, name); }

} // namespace kuvra
