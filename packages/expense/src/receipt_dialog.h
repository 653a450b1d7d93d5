#pragma once

#include "expense_backend.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QDialog>

class QDialogButtonBox;
class QVBoxLayout;

namespace kuvra::expense {

// Shows the receipt stored with one claim, asked of the Head once the dialog is shown: the
// image (shrunk to fit the window it opens over, its Close button in sight), a line for a PDF,
// or a line that it could not be opened.
class ReceiptDialog final : public QDialog {
    Q_OBJECT
public:
    ReceiptDialog(std::shared_ptr<ExpenseBackend> backend, QString claimId, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> fetch();
    void showContent(QWidget *content);

    std::shared_ptr<ExpenseBackend> backend_;
    QString claimId_;
    bool fetched_ = false;
    QVBoxLayout *body_;
    QWidget *content_ = nullptr;
    QDialogButtonBox *buttons_;
};

// Opens the receipt of claimId over context, without waiting for it.
ReceiptDialog *openReceiptDialog(QWidget *context, std::shared_ptr<ExpenseBackend> backend, QString claimId);

} // namespace kuvra::expense
