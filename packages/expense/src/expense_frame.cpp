/*
 * Supplies the failure panel's words and the default clock of the expense screens.
 */
#include "expense_frame.h"

#include "expense_strings.h"

namespace kuvra::expense {

WatchedTexts panelTexts()
{
    const ExpenseStrings &strings = expenseStrings().current();
    return {strings.unreachable, strings.tryAgain};
}

// The deleter does nothing, because the pointer does not own the system clock.
const Provider<Clock> expenseClockProvider(QStringLiteral("expenseClockProvider"),
    [](ProviderContainer &) { return std::shared_ptr<Clock>(&Clock::system(), [](Clock *) {}); });

} // namespace kuvra::expense
