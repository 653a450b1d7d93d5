#pragma once

#include "attendance/ports/attendance_backend.h"

#include <nlohmann/json.hpp>
#include <QPointer>
#include <QWidget>

#include <memory>

#include <QMenu>

namespace kuvra {

class AppButton;

// The user's own correction and overtime requests as the Head lists them, with their states,
// reloaded on every notice of "attendance". The floating "Request" button offers the two
// request forms. Reads its backend from attendanceBackendProvider.
class MyRequestsPage final : public QWidget {
    Q_OBJECT
public:
    explicit MyRequestsPage(QWidget *parent = nullptr);

    // The menu of the floating button while it is open.
    QMenu *menu() const { return menu_; }

    std::shared_ptr<AttendanceBackend> backend() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void openMenu();
    void placeButton();

    AppButton *request_;
    QPointer<QMenu> menu_;
};

// Pushes the requests page over context's page, in a scope that supplies backend.
void openMyRequests(QWidget *context, std::shared_ptr<AttendanceBackend> backend);

// "attendance.myRequests" must answer a list of objects, and a correction's "at" must be a
// moment; TypeError or FormatError otherwise.
void requireRequests(const nlohmann::json &answer);

} // namespace kuvra
