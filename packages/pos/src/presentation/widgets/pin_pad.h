#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace kuvra {

class PinKey;
class StyledText;

// A PIN pad: a row of boxes that fill as digits are entered (the digits are never shown), the
// error text under them, and a keypad of 1 to 9, 0 and delete. The pad holds the digits; the
// screen gives the rest and re-gives it as it changes, or makes a new pad to start afresh.
//
// The pad takes the keyboard focus (the child "pin-pad") when it is shown and takes key presses
// only: Backspace deletes, Enter completes a full PIN and is consumed either way, a digit key
// appends; held-key repeats and every other key pass on. The PIN is handed to onCompleted as soon
// as length digits are in.
class PinPad final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        int length;
        std::function<void(const QString &pin)> onCompleted;
        bool enabled = true;
        QString errorText = {}; // none when empty
        QString deleteLabel;    // what assistive technology reads for the delete key
    };

    explicit PinPad(Inputs inputs, QWidget *parent = nullptr);

    // Whether input is taken. The pad stays focusable while it takes none, so a key pressed
    // meanwhile never reaches a control after it.
    void setInputEnabled(bool enabled);
    // A new non-empty text clears the digits entered.
    void setErrorText(const QString &text);

    bool inputEnabled() const { return enabled_; }
    const QString &errorText() const { return errorText_; }
    int length() const { return length_; }
    int enteredCount() const { return int(digits_.size()); }

    void appendDigit(QChar digit);
    void deleteDigit();

    // Answers whether the pad used the key.
    bool handleKey(QKeyEvent *event);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void complete();
    void refresh();

    int length_;
    std::function<void(const QString &)> onCompleted_;
    bool enabled_;
    QString errorText_;
    QString digits_;
    QWidget *focus_;
    QWidget *errorRow_;
    StyledText *error_;
    QList<PinKey *> digitKeys_;
    PinKey *delete_;
    bool focusTaken_ = false;
};

} // namespace kuvra
