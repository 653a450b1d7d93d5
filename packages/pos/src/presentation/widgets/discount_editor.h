#pragma once

#include "pos/domain/discount.h"

#include <QMetaType>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace kuvra {

class AppIconButton;
class AppSegmented;

// Edits one discount: its kind ("%" or "Rp") and the amount as typed. The amount is read with
// parseRupiah, so anything but digits is dropped and text without digits means no discount; a
// percentage above 100 counts as 100. A fixed amount is not capped here: what it takes off is
// always Discount::amountOf of the base.
//
// Inline (the order discount), each change is handed to onChanged at once, and a clear button
// empties the field and hands over no discount. In the line-discount sheet nothing is handed on
// until "Hapus" (no discount) or "Tutup" (what is shown) closes the sheet with a Discount.
class DiscountEditor final : public QWidget {
    Q_OBJECT
public:
    DiscountEditor(const Discount &initial, bool isInline, std::function<void(const Discount &)> onChanged = {},
                   QWidget *parent = nullptr);

    // The discount the editor shows now.
    Discount current() const;
    QLineEdit *amountField() const { return amount_; }
    AppSegmented *typeChoice() const { return type_; }

private:
    void emitCurrent();
    void refreshClear();

    DiscountType kind_;
    bool inline_;
    std::function<void(const Discount &)> onChanged_;
    AppSegmented *type_;
    QLineEdit *amount_;
    AppIconButton *clear_ = nullptr;
    bool clearing_ = false;
};

} // namespace kuvra

Q_DECLARE_METATYPE(kuvra::Discount)
