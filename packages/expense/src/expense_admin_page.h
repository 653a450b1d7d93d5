#pragma once

#include "expense_backend.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QWidget>

namespace kuvra::expense {

// Everyone's claims for a manager: the approved claims not paid yet first, under their count and
// sum, each with "Mark as paid"; then every other claim. Reloaded on every notice of "expense".
// Reads its backend from expenseBackendProvider.
class ExpenseAdminPage final : public QWidget {
    Q_OBJECT
public:
    explicit ExpenseAdminPage(QWidget *parent = nullptr);

    std::shared_ptr<ExpenseBackend> backend() const;
    // Sends "expense.markPaid" for the claim; says so when the payment waits for the owner.
    QCoro::Task<void> markPaid(nlohmann::json id, QWidget *context);
};

} // namespace kuvra::expense
