#pragma once

#include "attendance/ports/attendance_backend.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDialog>

#include <memory>
#include <optional>

namespace kuvra {

class AppButton;
class AppField;
class StyledText;

// The minutes a duration field holds: an optional sign and digits with blanks around them, in
// the signed 64-bit range; nothing for anything else.
std::optional<std::int64_t> durationMinutes(const QString &text);

// Asks the Head for overtime: a number of minutes worked on a day of the last 31, with a reason.
// No range is put on the minutes; 0 and negative numbers go as typed. "Send" needs a duration
// that reads as an integer and a reason that is not blank.
class OvertimeForm final : public QDialog {
    Q_OBJECT
public:
    explicit OvertimeForm(std::shared_ptr<AttendanceBackend> backend, QWidget *parent = nullptr);

    QDate day() const { return day_; }

    QCoro::Task<void> change();
    QCoro::Task<void> send();

private:
    bool ready() const;
    void refresh();

    std::shared_ptr<AttendanceBackend> backend_;
    QDate day_;
    bool sending_ = false;

    StyledText *dayText_ = nullptr;
    AppField *duration_ = nullptr;
    AppField *reason_ = nullptr;
    AppButton *send_ = nullptr;
};

} // namespace kuvra
