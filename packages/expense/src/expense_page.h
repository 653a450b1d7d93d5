#pragma once

#include "expense_backend.h"
#include "receipt_picker.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

namespace kuvra::expense {

// The expense section's page: the person's own claims with their state, reloaded on every
// notice of "expense", and the form for a new claim. A manager's page also opens everyone's
// claims. Reads its backend from expenseBackendProvider and the picker from
// receiptPickerProvider.
class ExpensePage final : public QWidget {
    Q_OBJECT
public:
    explicit ExpensePage(QWidget *parent = nullptr);

    std::shared_ptr<ExpenseBackend> backend() const;
    std::shared_ptr<ReceiptPicker> picker() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *build(const std::shared_ptr<const nlohmann::json> &claims);
    void openAdministration();

    QWidget *header_ = nullptr;
    bool headed_ = false;
};

} // namespace kuvra::expense
