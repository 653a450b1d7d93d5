/*
 * Turns an exception into the text shown to the cashier. Both public overloads end in messageOf,
 * which tests the dynamic type case by case; the exception_ptr overload first rethrows to get at
 * the object. The strings are looked up on each call.
 */
#include "pos/presentation/pos_failure_message.h"

#include "pos/domain/pos_failure.h"
#include "pos/presentation/pos_time_format.h"
#include "pos_strings.h"

namespace kuvra {
namespace {

QString messageOf(const std::exception *error)
{
    const PosStrings &texts = posStrings().current();
    // The pointer form of dynamic_cast gives null on a mismatch, where the reference form would
    // throw.
    if (dynamic_cast<const InvalidPin *>(error))
        return texts.pin.invalid;
    if (const auto *locked = dynamic_cast<const PinLocked *>(error))
        return texts.pin.locked.arg(formatClockTime(locked->until()));
    if (dynamic_cast<const SignInDeclined *>(error))
        return texts.pin.signInDeclined;
    if (dynamic_cast<const TerminalFull *>(error))
        return texts.session.terminalFull;
    if (dynamic_cast<const PosForbidden *>(error))
        return texts.terminal.forbidden;
    if (const auto *stock = dynamic_cast<const InsufficientStock *>(error)) {
        // One pass over the pattern, so a product name holding "%2" stays as it is.
        return texts.payment.insufficientStock.arg(stock->productName(), QString::number(stock->available()),
                                                   QString::number(stock->requested()));
    }
    return texts.common.genericFailure;
}

} // namespace

QString posFailureMessage(const std::exception &error) noexcept
{
    try {
        return messageOf(&error);
    } catch (...) {
        // An empty text is the last resort when the lookup itself throws; letting that escape a
        // noexcept function would end the program.
        return QString();
    }
}

QString posFailureMessage(std::exception_ptr error) noexcept
{
    try {
        // A null pointer skips the rethrow and, like a thrown value that is no std::exception,
        // ends at the generic text below.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &thrown) {
        return posFailureMessage(thrown);
    } catch (...) {
    }
    try {
        return posStrings().current().common.genericFailure;
    } catch (...) {
        return QString();
    }
}

} // namespace kuvra
