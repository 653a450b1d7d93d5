#pragma once

#include "pos/domain/money.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace kuvra {

class StyledText;

// The text an edit leaves in an amount field of at most max: none when the edit is refused (its
// digits spell more than max, or more than 64 bits hold); otherwise the amount's digits grouped
// by "." ("0" for zeros alone), or "" when the edit holds no digit 0 to 9 at all.
std::optional<QString> acceptAmountEdit(const QString &edited, Money max);

// An amount of whole rupiah: the caption, then the field with the muted prefix "Rp ", the hint
// "0" while empty and the amount at the right, then an optional muted note. Every edit (typed or
// pasted) goes through acceptAmountEdit: a refused one leaves the text and the caret as they
// were, an accepted one leaves the caret at the end. onChanged gets the amount after each change
// by the user (typed, pasted or set through the accessibility interface), never after setText.
class RupiahField final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString label;
        std::function<void(Money)> onChanged = {};
        // Below 1 the field starts empty.
        Money initialValue = 0;
        Money max;
        QString note = {}; // none when empty
        bool enabled = true;
        bool autofocus = false;
        // Amount 20 and prefix 18 pixels high instead of 16 and 15.
        bool large = false;
    };

    explicit RupiahField(Inputs inputs, QWidget *parent = nullptr);

    QString text() const;
    Money amount() const { return parseRupiah(text()); }
    // The program's text, shown as the input rule shows it, with the caret at its end; no
    // onChanged.
    void setText(const QString &text);
    void setFieldEnabled(bool enabled);
    QLineEdit *lineEdit() const { return edit_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *edit_;
    std::function<void(Money)> onChanged_;
    QString reported_; // the text onChanged last saw, or the program's
    bool autofocus_;
    bool settingText_ = false;
};

} // namespace kuvra
