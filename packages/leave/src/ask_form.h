#pragma once

#include "leave_backend.h"
#include "leave_type.h"

#include "ui/pickers/date_picker.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kuvra::leave {

// The type a request starts at: the first paid type with a yearly allowance, else the first
// paid type, else the first type; none without types.
std::optional<QString> firstType(const std::vector<LeaveType> &types);

// The dates of a range in the language's medium form, joined by an en dash.
QString rangeText(const DateRange &range);

// The dialog in which a person asks for leave: a type, a range of days, half a day when the
// range is one day, and a reason sent as typed. It closes after the Head took the request.
class AskForm final : public QDialog {
    Q_OBJECT
public:
    AskForm(std::shared_ptr<LeaveBackend> backend, std::vector<LeaveType> types, QWidget *parent = nullptr);

    const std::optional<QString> &type() const { return type_; }
    const std::optional<DateRange> &range() const { return range_; }

    QCoro::Task<void> pickDates();
    QCoro::Task<void> send();

private:
    void refresh();
    bool oneDay() const;

    std::shared_ptr<LeaveBackend> backend_;
    std::vector<LeaveType> types_;
    std::optional<QString> type_;
    std::optional<DateRange> range_;
    bool sending_ = false;

    QComboBox *typeBox_;
    QPushButton *dates_;
    QCheckBox *half_;
    QLineEdit *reason_;
    QPushButton *send_;
};

// Opens the request form over context window-modally, without waiting for it.
AskForm *openAskForm(QWidget *context, std::shared_ptr<LeaveBackend> backend, std::vector<LeaveType> types);

} // namespace kuvra::leave
