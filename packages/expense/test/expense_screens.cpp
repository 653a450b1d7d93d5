/*
 * Assembles the providers an expense screen needs, with the test backend, the test clock and an
 * optional scripted picker, and shows the given root widget with them.
 */
#include "expense_screens.h"

#include "expense/expense_frame.h"

namespace kuvra::testing {

void ExpenseScreens::start(QWidget *root, bool canManage, bool withReceipts)
{
    backend = far.backend<expense::ExpenseBackend>(canManage);
    auto providers = ProviderContainer::create();
    providers->overrideWithValue(expense::expenseBackendProvider, backend);
    providers->overrideWithValue<Clock>(expense::expenseClockProvider, clock);
    if (withReceipts)
        providers->overrideWithValue(expense::receiptPickerProvider,
            std::make_shared<expense::ReceiptPicker>([this](QWidget *) -> QCoro::Task<std::optional<expense::PickedReceipt>> {
                ++receiptPicks;
                std::optional<expense::PickedReceipt> picked;
                // A used-up queue and a queued nullopt both return nothing, yet each still counts
                // in receiptPicks.
                if (!receipts.empty()) {
                    picked = receipts.front();
                    receipts.pop_front();
                }
                co_return picked;
            }));
    show(root, providers);
}

} // namespace kuvra::testing
