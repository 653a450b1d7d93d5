#pragma once

#include "leave_backend.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QWidget>

class QTabWidget;

namespace kuvra::leave {

// The managers' view of leave: everyone's requests, the leave types and the holidays, each tab
// loaded from the Head on its own and again on every notice of "leave". Decisions on requests are
// taken in the approvals section. Reads its backend from leaveBackendProvider.
class LeaveAdminPage final : public QWidget {
    Q_OBJECT
public:
    explicit LeaveAdminPage(QWidget *parent = nullptr);

    QTabWidget *tabs() const { return tabs_; }

private:
    QTabWidget *tabs_;
};

// Everyone's requests with the names of their types.
class RequestsTab final : public QWidget {
    Q_OBJECT
public:
    explicit RequestsTab(QWidget *parent = nullptr);
};

// The leave types; a tap edits one, the last row adds one.
class TypesTab final : public QWidget {
    Q_OBJECT
public:
    explicit TypesTab(QWidget *parent = nullptr);
};

// The holidays; each can be deleted at once, and the last row adds one: a day, then its name.
class HolidaysTab final : public QWidget {
    Q_OBJECT
public:
    explicit HolidaysTab(QWidget *parent = nullptr);

    QCoro::Task<void> addHoliday();
    QCoro::Task<void> removeHoliday(nlohmann::json day);
};

} // namespace kuvra::leave
