/*
 * Defines the receipt picker's provider, which gives a null pointer by default.
 */
#include "receipt_picker.h"

namespace kuvra::expense {

const Provider<ReceiptPicker> receiptPickerProvider(QStringLiteral("receiptPickerProvider"),
    [](ProviderContainer &) { return std::shared_ptr<ReceiptPicker>(); });

} // namespace kuvra::expense
