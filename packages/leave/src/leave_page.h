#pragma once

#include "leave_backend.h"
#include "leave_type.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QWidget>

#include <memory>
#include <vector>

namespace kuvra::leave {

// What "leave.me" tells a person: the half days left per leave type id, the company's holidays,
// the person's own requests and the leave types, each list in the Head's order.
struct LeaveOverview {
    QMap<QString, std::int64_t> balances;
    nlohmann::json holidays = nlohmann::json::array();
    nlohmann::json requests = nlohmann::json::array();
    std::vector<LeaveType> types;
};

// Every request must be an object with an integer "half_days"; TypeError otherwise.
void requireRequests(const nlohmann::json &requests);

// The leave section's page: the days left per leave type with an allowance, the person's
// requests and the holidays, reloaded on every notice of "leave". Everyone can ask for leave; a
// manager's page also opens the administration. Reads its backend from leaveBackendProvider.
class LeavePage final : public QWidget {
    Q_OBJECT
public:
    explicit LeavePage(QWidget *parent = nullptr);

    // "leave.me" read into its four parts; fails with TypeError when one is missing or of
    // another kind, or a leave type has no "id".
    static QCoro::Task<LeaveOverview> read(std::shared_ptr<LeaveBackend> backend);

    std::shared_ptr<LeaveBackend> backend() const;
    // Reads the types again and opens the request form with them; a failed read opens nothing.
    QCoro::Task<void> askForLeave();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *build(const std::shared_ptr<const LeaveOverview> &overview);
    void openAdministration();

    QWidget *header_ = nullptr;
    bool headed_ = false;
};

} // namespace kuvra::leave
