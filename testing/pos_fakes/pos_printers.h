/*
 * Turns values into short text for failed expectations. GoogleTest finds a PrintTo through the
 * namespace of its argument's type, so the Qt printers are global and the sales ones sit in kuvra.
 * The sales printers build their output from the small text helpers, which give optional values
 * one common form. Several printers leave fields out, so two unequal values can print alike.
 */
#pragma once

// Readable GoogleTest output for Qt values and the sales values, instead of their bytes.

#include "pos/domain/cashier.h"
#include "pos/domain/pos_device_registration.h"
#include "pos/domain/pos_product.h"
#include "pos/domain/sale.h"
#include "pos/domain/shift.h"
#include "pos/domain/terminal.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
// Milliseconds are included, as two moments within the same second would otherwise look equal in a
// failure.
inline void PrintTo(const QDateTime &moment, std::ostream *out)
{
    *out << moment.toString(Qt::ISODateWithMs).toStdString();
}

namespace kuvra {

namespace printing {
// The quotes tell an empty text, shown as "", from a missing one, shown as none without quotes.
inline std::string text(const QString &value) { return '"' + value.toStdString() + '"'; }
// The plain overload has to be declared above, since the call on the contained value resolves to
// it.
inline std::string text(const std::optional<QString> &value) { return value ? text(*value) : "none"; }
inline std::string text(const QDateTime &value) { return value.toString(Qt::ISODateWithMs).toStdString(); }
inline std::string text(const std::optional<QDateTime> &value) { return value ? text(*value) : "none"; }
} // namespace printing

// Must stay above the cart line's printer, which calls it.
inline void PrintTo(const Discount &d, std::ostream *out)
{
    *out << nameOf(d.type).toStdString() << ' ' << d.value;
}
inline void PrintTo(const PosCartLine &l, std::ostream *out)
{
    *out << "{" << printing::text(l.productId) << "/" << printing::text(l.variantId) << " " << printing::text(l.name)
         << " " << l.unitPrice << " x" << l.qty << " ";
    PrintTo(l.discount, out);
    *out << "}";
}
inline void PrintTo(const CartTotals &t, std::ostream *out)
{
    *out << "{subtotal " << t.subtotal << ", discount " << t.discountAmount << ", taxable " << t.taxable << ", tax "
         << t.tax << ", total " << t.total << ", items " << t.itemCount << "}";
}
inline void PrintTo(const PosPayment &p, std::ostream *out)
{
    *out << "{" << nameOf(p.method).toStdString() << " paid " << p.amountPaid << " change " << p.change << "}";
}
// Only an inactive product is marked; an active one prints nothing extra.
inline void PrintTo(const PosProduct &p, std::ostream *out)
{
    *out << "{" << printing::text(p.id) << "/" << printing::text(p.variantId) << " " << printing::text(p.name) << " "
         << p.price << " stock " << p.stock << (p.active ? "" : " inactive") << "}";
}
inline void PrintTo(const Cashier &c, std::ostream *out)
{
    *out << "{" << printing::text(c.id) << " " << printing::text(c.name) << " " << nameOf(c.role).toStdString() << "}";
}
// An open shift shows "closed none". The sales figures are those the value carries, so they are
// filled only if its source added them up.
inline void PrintTo(const Shift &s, std::ostream *out)
{
    *out << "{" << printing::text(s.id) << " " << printing::text(s.cashierId) << " on " << printing::text(s.terminalId)
         << " " << nameOf(s.status).toStdString() << " opened " << printing::text(s.openedAt) << " closed "
         << printing::text(s.closedAt) << ", " << s.totalTransactions << " sales, " << s.totalSales << "}";
}
// Lines and payment are left out: sales that differ only there print the same.
inline void PrintTo(const Sale &s, std::ostream *out)
{
    *out << "{" << printing::text(s.id) << " " << printing::text(s.number) << " shift " << printing::text(s.shiftId)
         << " total " << s.totals.total << " at " << printing::text(s.createdAt) << "}";
}
// Shows the cashier's name and not the id.
inline void PrintTo(const TerminalOpenShift &s, std::ostream *out)
{
    *out << "{" << printing::text(s.shiftId) << " " << printing::text(s.cashierName) << " "
         << printing::text(s.openedAt) << "}";
}
inline void PrintTo(const Terminal &t, std::ostream *out)
{
    *out << "{" << printing::text(t.id) << " " << printing::text(t.code) << " max " << t.maxShifts << "}";
}
// The state comes out as its number, to be read against the enumeration.
inline void PrintTo(const PosDeviceRegistration &r, std::ostream *out)
{
    *out << "{state " << static_cast<int>(r.state) << " " << printing::text(r.terminalId) << "}";
}

} // namespace kuvra
