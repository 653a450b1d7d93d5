#pragma once

#include "expense/expense_backend.h"
#include "expense/receipt_picker.h"

#include "section_head/section_screens.h"

namespace kuvra::testing {

// The expense section's screens over the owner's link to the test Head, with, when asked for,
// a scripted receipt picker.
class ExpenseScreens : public SectionScreens {
protected:
    // Builds the window around root (made by the caller, not yet shown) and shows it.
    void start(QWidget *root, bool canManage = false, bool withReceipts = true);

    std::shared_ptr<expense::ExpenseBackend> backend;
    // What the receipt picker gives, in turn; nothing once they are used up.
    std::deque<std::optional<expense::PickedReceipt>> receipts;
    int receiptPicks = 0;
};

} // namespace kuvra::testing
