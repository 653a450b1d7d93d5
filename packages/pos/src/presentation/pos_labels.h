#pragma once

#include "pos/domain/pos_enums.h"

#include <QString>

namespace kuvra {

// Display names in the language in force.
QString roleLabel(CashierRole role);
QString paymentMethodLabel(PosPaymentMethod method);

} // namespace kuvra
