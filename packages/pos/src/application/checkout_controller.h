#pragma once

#include "pos/application/pos_cart.h"
#include "pos/config/pos_config.h"
#include "pos/domain/pos_payment.h"
#include "pos/domain/sale.h"
#include "pos/ports/pos_repository.h"

#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace kuvra {

class Clock;
class PosCartController;
class PosSessionController;
class RandomSource;

struct CheckoutIdle {};
struct CheckoutProcessing {};
struct CheckoutDone {
    Sale sale;
};
// The payment that was being made is kept, so the screen can offer the same method again.
struct CheckoutFailed {
    std::exception_ptr error;
    PosPayment payment;
};
using CheckoutState = std::variant<CheckoutIdle, CheckoutProcessing, CheckoutDone, CheckoutFailed>;

// Turns the cart and a payment into one stored sale. A retry of the very same cart (the same
// object) is sent under the same client sale id, so the store gives back the sale it may already
// have stored instead of storing a second one; any change to the cart makes a new cart and so a
// new id.
class CheckoutController final : public ChangeNotifier {
    Q_OBJECT
public:
    CheckoutController(std::shared_ptr<PosRepository> repository, std::shared_ptr<const PosConfig> config,
                       std::shared_ptr<PosSessionController> session, std::shared_ptr<PosCartController> cart,
                       std::shared_ptr<Clock> clock, RandomSource &random, QObject *parent = nullptr);

    const CheckoutState &state() const { return state_; }

    // The stored sale, or none when nothing was stored: ignored while a sale is being stored or
    // without a cashier, a shift or lines; a failure ends in CheckoutFailed and keeps the cart.
    QCoro::Task<std::optional<Sale>> pay(PosPayment payment);
    void reset();

private:
    struct Pending {
        std::shared_ptr<const PosCart> cart; // held, so its identity cannot pass to another cart
        QString clientSaleId;
    };

    void setState(CheckoutState state);

    std::shared_ptr<PosRepository> repository_;
    std::shared_ptr<const PosConfig> config_;
    std::shared_ptr<PosSessionController> session_;
    std::shared_ptr<PosCartController> cart_;
    std::shared_ptr<Clock> clock_;
    RandomSource &random_;
    CheckoutState state_;
    std::optional<Pending> pending_;
};

extern const Provider<CheckoutController> checkoutProvider;

} // namespace kuvra
