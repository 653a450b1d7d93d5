/*
 * Turns the open cart into a stored sale and publishes each stage as a state that listeners can
 * show. A payment takes the current session and cart, builds a draft, waits for the repository,
 * and then ends as done or failed. An empty result covers a payment already running, a missing
 * cashier, shift or cart content, and a failed store; just the last sets the failed state.
 */
#include "pos/application/checkout_controller.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_session_controller.h"
#include "pos/ports/pos_ports.h"

#include "core/providers/provider_container.h"
#include "sync/random_source.h"
#include "sync/uuid.h"

#include <QPointer>

namespace kuvra {

CheckoutController::CheckoutController(std::shared_ptr<PosRepository> repository, std::shared_ptr<const PosConfig> config,
                                       std::shared_ptr<PosSessionController> session,
                                       std::shared_ptr<PosCartController> cart, std::shared_ptr<Clock> clock,
                                       RandomSource &random, QObject *parent)
    : ChangeNotifier(parent), repository_(std::move(repository)), config_(std::move(config)),
      session_(std::move(session)), cart_(std::move(cart)), clock_(std::move(clock)), random_(random)
{
}

void CheckoutController::setState(CheckoutState state)
{
    state_ = std::move(state);
    notifyListeners();
}

void CheckoutController::reset() { setState(CheckoutIdle{}); }

QCoro::Task<std::optional<Sale>> CheckoutController::pay(PosPayment payment)
{
    if (std::holds_alternative<CheckoutProcessing>(state_))
        co_return std::nullopt;
    const std::shared_ptr<const PosSession> session = session_->session();
    const std::shared_ptr<const PosCart> cart = cart_->cart();
    if (!session->cashier || !session->shift || cart->isEmpty())
        co_return std::nullopt;

    // The same cart object keeps its id, so a retry after a failure sends the same clientSaleId. A
    // different cart object gets a new one. Holding the old cart here also keeps its address from
    // being reused, which the pointer comparison relies on.
    if (!pending_ || pending_->cart != cart)
        pending_ = Pending{cart, uuidV7(*clock_, random_)};
    // Set before the first wait, so a second tap meets the check at the top and returns.
    setState(CheckoutProcessing{});

    const SaleDraft draft{.branchId = config_->branchId,
                          .terminalId = config_->terminalId,
                          .shiftId = session->shift->id,
                          .cashierId = session->cashier->id,
                          .cashierName = session->cashier->name,
                          .lines = cart->lines,
                          .totals = computeTotals(cart->lines, cart->orderDiscount, config_->taxPercent),
                          .payment = payment,
                          .orderDiscount = cart->orderDiscount,
                          .clientSaleId = pending_->clientSaleId};

    // The controller may be destroyed during the wait. The local repository pointer keeps the
    // store alive, and no member is touched until alive is checked.
    QPointer<CheckoutController> alive(this);
    auto repository = repository_;
    std::optional<Sale> sale;
    std::exception_ptr failure;
    try {
        sale = co_await repository->createSale(draft);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return sale;
    if (failure) {
        setState(CheckoutFailed{failure, payment});
        co_return std::nullopt;
    }
    // A stored sale uses up its id. The done state comes last, so its listeners find the sale
    // recorded and the cart cleared.
    pending_.reset();
    session_->recordSale(*sale);
    cart_->clear();
    setState(CheckoutDone{*sale});
    co_return sale;
}

const Provider<CheckoutController> checkoutProvider(QStringLiteral("checkoutProvider"), [](ProviderContainer &container) {
    return std::make_shared<CheckoutController>(container.read(posRepositoryProvider), container.read(posConfigProvider),
                                                container.read(posSessionProvider), container.read(posCartProvider),
                                                container.read(posNowProvider), RandomSource::secure());
});

} // namespace kuvra
