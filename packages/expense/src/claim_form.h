#pragma once

#include "expense_backend.h"
#include "receipt_picker.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDialog>

#include <optional>

class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;

namespace kuvra::expense {

// The dialog in which a person claims money back: amount, what it was for, the day, a note and,
// when a picker is given, a photo of the receipt. Sending uploads the receipt first and then
// sends the claim; the dialog closes once the Head took both.
class ClaimForm final : public QDialog {
    Q_OBJECT
public:
    ClaimForm(std::shared_ptr<ExpenseBackend> backend, std::shared_ptr<ReceiptPicker> picker, QWidget *parent = nullptr);

    QDate day() const { return day_.date(); }
    bool sending() const { return sending_; }
    QCompleter *suggestions() const { return completer_; }

    QCoro::Task<void> pickDay();
    QCoro::Task<void> pickReceipt();
    QCoro::Task<void> send();

private:
    void refresh();
    // Amount and category as a claim needs them, and not sending unless whileSending.
    bool ready(bool whileSending = false) const;
    std::int64_t parseAmountOrZero() const;

    std::shared_ptr<ExpenseBackend> backend_;
    std::shared_ptr<ReceiptPicker> picker_;
    QDateTime day_;
    std::optional<PickedReceipt> receipt_;
    bool sending_ = false;

    QLineEdit *amount_;
    QLabel *amountText_;
    QLineEdit *category_;
    QStringListModel *categories_;
    QCompleter *completer_;
    QPushButton *dayRow_;
    QLineEdit *note_;
    QPushButton *receiptRow_ = nullptr;
    QPushButton *send_;
};

// Opens the claim form over context window-modally, without waiting for it.
ClaimForm *openClaimForm(QWidget *context, std::shared_ptr<ExpenseBackend> backend, std::shared_ptr<ReceiptPicker> picker);

} // namespace kuvra::expense
