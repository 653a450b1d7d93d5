#pragma once

#include "core/providers/provider.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kuvra::expense {

// A photo of a receipt as the picker gives it: its bytes and their type.
struct PickedReceipt {
    QByteArray bytes;
    QString mime;
};

// Lets the person pick a receipt over context; nothing when they picked none.
using ReceiptPicker = std::function<QCoro::Task<std::optional<PickedReceipt>>(QWidget *context)>;

// The receipt picker of the claim form. Without an override there is none, and the form offers
// no receipt.
extern const Provider<ReceiptPicker> receiptPickerProvider;

} // namespace kuvra::expense
