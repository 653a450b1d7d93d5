#pragma once

#include "pos/domain/pos_enums.h"
#include "pos/domain/pos_payment.h"
#include "pos/domain/sale.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace kuvra {

// Asks how the customer pays the cart's total (of context's provider scope) and, for cash, how
// much was handed over; method, when given, is chosen first. Completes with the settled payment,
// or nothing when the dialog was closed without paying (close, cancel, a click outside).
QCoro::Task<std::optional<PosPayment>> showPaymentDialog(QWidget *context,
                                                         std::optional<PosPaymentMethod> method = std::nullopt);

// Shows the receipt of a stored sale until "new sale" closes it; a click outside does not.
QCoro::Task<void> showReceiptDialog(QWidget *context, Sale sale);

} // namespace kuvra
