#pragma once

#include <QString>

#include <optional>

namespace kuvra {

// Where a value is stored or sent, its name is written: "percent", "cash", "open", "cashier".

enum class DiscountType { percent, fixed };
// "qris" is a QR payment.
enum class PosPaymentMethod { cash, card, qris };
enum class ShiftStatus { open, closed };
// manager and admin may force-close another cashier's shift.
enum class CashierRole { cashier, senior, manager, admin };
// Counted cash against the expected cash of a shift at closing.
enum class CashDifferenceStatus { balanced, over, short_ };
// This device's registration: unknown (not enrolled yet), unbound (its terminal was deleted; it
// enrols again), provisioning (waiting to be activated), active (may sell), inactive (the owner
// deactivated the terminal), retired (blocked). Only ever compared for equality.
enum class PosDeviceState { unknown, unbound, provisioning, active, inactive, retired };

QString nameOf(DiscountType type);
QString nameOf(PosPaymentMethod method);
QString nameOf(ShiftStatus status);
QString nameOf(CashierRole role);

// None for a name that matches no value; the caller decides what that means (a stored cashier
// without a role reads as a cashier).
std::optional<DiscountType> discountTypeFromName(const QString &name);
std::optional<PosPaymentMethod> paymentMethodFromName(const QString &name);
std::optional<ShiftStatus> shiftStatusFromName(const QString &name);
std::optional<CashierRole> cashierRoleFromName(const QString &name);

} // namespace kuvra
