#pragma once

#include "pos/domain/pos_enums.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFrame;

namespace kuvra {

class CartPanel;
class CheckoutController;
class PosHeader;
class PosMobileTabs;
class PosSessionController;
class ProductGrid;
class ProviderContainer;
class ShiftReminderBanner;

// The register: the header, the long-shift reminder, and the product grid beside the cart from
// 840 pixels wide (the cart 420 wide from 1200, else 380), or one of them at a time over a tab
// bar below that. It runs the flows that start here: checkout (payment, the processing overlay,
// then the receipt, or the failure with a retry of the same method), closing the shift, leaving
// the till and reloading. Its only state is the narrow layout's tab.
class PosPage final : public QWidget {
    Q_OBJECT
public:
    explicit PosPage(std::shared_ptr<ProviderContainer> container, QWidget *parent = nullptr);
    ~PosPage() override;

    // 0 products, 1 cart.
    int selectedTab() const { return tab_; }
    bool wide() const { return wide_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setTab(int tab);
    void relayout();
    QCoro::Task<void> checkout(std::optional<PosPaymentMethod> method);
    QCoro::Task<void> closeShift();
    QCoro::Task<void> exit();
    void refresh();

    std::shared_ptr<ProviderContainer> container_;
    std::shared_ptr<PosSessionController> session_;
    std::shared_ptr<CheckoutController> checkout_;
    PosHeader *header_;
    ShiftReminderBanner *reminder_;
    ProductGrid *grid_;
    QFrame *divider_;
    CartPanel *cart_;
    PosMobileTabs *tabs_;
    int tab_ = 0;
    bool wide_ = true;
};

// Runs action under a modal that nothing but its end takes away (no click, no Escape); the modal
// is gone before an error of the action travels on.
QCoro::Task<void> withProcessingOverlay(QWidget *context, std::function<QCoro::Task<void>()> action);

} // namespace kuvra
