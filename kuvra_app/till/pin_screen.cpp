/*
 * Keeps one PIN page filling the widget and swaps in a new one on each change of the move notice,
 * since a page is not updated in place.
 */
#include "pin_screen.h"

#include "kuvra_app/till/move_watch.h"

#include "pos/presentation/pages/cashier_pin_page.h"

#include "core/providers/provider_container.h"

#include <QVBoxLayout>

namespace kuvra {

PinScreen::PinScreen(std::shared_ptr<ProviderContainer> container, QWidget *parent)
    : QWidget(parent), container_(std::move(container))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(container_->read(moveProvider).get(), &ChangeNotifier::changed, this, &PinScreen::rebuild);
    rebuild();
}

void PinScreen::rebuild()
{
    auto *page = new CashierPinPage(*container_, this);
    if (page_) {
        layout()->replaceWidget(page_, page);
        page_->hide();
        // Deleted later, as the old page's own code may still be running when the change arrives.
        page_->deleteLater();
    } else {
        layout()->addWidget(page);
    }
    page_ = page;
    page_->show();
}

} // namespace kuvra
