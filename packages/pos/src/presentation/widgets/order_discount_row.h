#pragma once

#include "pos/domain/discount.h"

#include "ui/atoms/tap_target.h"

namespace kuvra {

// The cart's order-discount row: a tag, the stored discount ("Diskon: 10%", "Diskon: Rp5.000")
// or "Tambah Diskon" when its value is 0, and a chevron showing whether its editor is open. A tap
// runs onTap (the panel opens or closes the editor). The text tells the stored value, not what
// it takes off.
class OrderDiscountRow final : public TapTarget {
    Q_OBJECT
public:
    explicit OrderDiscountRow(std::function<void()> onTap, QWidget *parent = nullptr);

    void setDiscount(const Discount &discount);
    void setOpen(bool open);
    bool isOpen() const { return open_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool active() const { return discount_.value > 0; }

    Discount discount_;
    bool open_ = false;
};

} // namespace kuvra
