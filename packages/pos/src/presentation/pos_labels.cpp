/*
 * Maps the role and payment method enums to display names, read from the current strings on each
 * call.
 */
#include "pos/presentation/pos_labels.h"

#include "pos_strings.h"

namespace kuvra {

QString roleLabel(CashierRole role)
{
    const auto &texts = posStrings().current().role;
    switch (role) {
    case CashierRole::cashier:
        return texts.cashier;
    case CashierRole::senior:
        return texts.senior;
    case CashierRole::manager:
        return texts.manager;
    case CashierRole::admin:
        return texts.admin;
    }
    // Reached only by a value outside the enumerators; without a default case the compiler can
    // warn when a new enumerator is not handled.
    return texts.cashier;
}

QString paymentMethodLabel(PosPaymentMethod method)
{
    const auto &texts = posStrings().current().payment;
    switch (method) {
    case PosPaymentMethod::cash:
        return texts.cash;
    case PosPaymentMethod::card:
        return texts.card;
    case PosPaymentMethod::qris:
        return texts.qris;
    }
    return texts.cash;
}

} // namespace kuvra
