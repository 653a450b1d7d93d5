/*
 * Builds the till's failures, handing the base a name and an English message. Details such as the
 * lock's end or the stock figures are also kept as typed members, so callers need not parse the
 * text.
 */
#include "pos/domain/pos_failure.h"

namespace kuvra {

// The base is initialised before the members, so the message is built from the argument before it
// is moved away; the other constructors with arguments rely on the same order.
PosNotFound::PosNotFound(QString missing)
    : PosFailure("PosNotFound", "No " + missing.toStdString() + " found"), missing_(std::move(missing))
{
}

InvalidPin::InvalidPin() : PosFailure("InvalidPin", "The PIN is wrong") {}

// The message gives the time in UTC, while until_ keeps it as it was passed.
PinLocked::PinLocked(QDateTime until)
    : PosFailure("PinLocked", "The PIN is locked until " + until.toUTC().toString(Qt::ISODate).toStdString()),
      until_(std::move(until))
{
}

PosForbidden::PosForbidden()
    : PosFailure("PosForbidden", "Only a manager or an admin may force-close another cashier's shift")
{
}

TerminalFull::TerminalFull() : PosFailure("TerminalFull", "The terminal has as many open shifts as it allows") {}

ShiftOpenElsewhere::ShiftOpenElsewhere() : PosFailure("ShiftOpenElsewhere", "The cashier already has an open shift")
{
}

InsufficientStock::InsufficientStock(QString productName, std::int64_t available, std::int64_t requested)
    : PosFailure("InsufficientStock",
                 productName.toStdString() + ": " + std::to_string(available) + " available, "
                     + std::to_string(requested) + " requested"),
      productName_(std::move(productName)), available_(available), requested_(requested)
{
}

SignInDeclined::SignInDeclined() : PosFailure("SignInDeclined", "The sign-in gate declined the cashier") {}

} // namespace kuvra
