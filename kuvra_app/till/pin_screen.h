#pragma once

#include <QWidget>

#include <memory>

namespace kuvra {

class CashierPinPage;
class ProviderContainer;

// The PIN screen of the till: the sales module's PIN page, made again with the new gate actions
// whenever the till learns that its company moves it, or no longer does.
class PinScreen final : public QWidget {
    Q_OBJECT
public:
    explicit PinScreen(std::shared_ptr<ProviderContainer> container, QWidget *parent = nullptr);

    CashierPinPage *page() const { return page_; }

private:
    void rebuild();

    std::shared_ptr<ProviderContainer> container_;
    CashierPinPage *page_ = nullptr;
};

} // namespace kuvra
