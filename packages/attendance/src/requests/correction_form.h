#pragma once

#include "attendance/ports/attendance_backend.h"
#include "attendance/records/moment.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <memory>

namespace kuvra {

class AppButton;
class AppField;
class AppSegmented;
class StyledText;

// Asks the Head to correct one of the user's own punches: a clock-in or a clock-out at a chosen
// moment, with a reason. The moment starts at the time the form opened; a moment picked with
// "Change" (a day of the last 31, then a time of day) has zero seconds. The reason goes as
// typed; "Send" needs one that is not blank. The form closes once the Head took the request and
// stays as filled in when it did not.
class CorrectionForm final : public QDialog {
    Q_OBJECT
public:
    explicit CorrectionForm(std::shared_ptr<AttendanceBackend> backend, QWidget *parent = nullptr);

    const QString &punch() const { return punch_; }
    Moment moment() const { return moment_; }

    QCoro::Task<void> change();
    QCoro::Task<void> send();

private:
    bool ready() const;
    void refresh();

    std::shared_ptr<AttendanceBackend> backend_;
    QString punch_ = QStringLiteral("in");
    Moment moment_;
    bool sending_ = false;

    AppSegmented *punches_ = nullptr;
    StyledText *momentText_ = nullptr;
    AppField *reason_ = nullptr;
    AppButton *send_ = nullptr;
};

} // namespace kuvra
