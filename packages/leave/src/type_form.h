#pragma once

#include "leave_backend.h"
#include "leave_type.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kuvra::leave {

// The days a year as typed: a whole number with an optional sign, blanks around it ignored.
// Anything else, an empty text or a number past 64 bits included, gives 0.
std::int64_t parseDaysAYear(const QString &text);

// The dialog in which a manager adds a leave type or edits one. Saving sends "leave.saveType"
// and closes once the Head took it.
class TypeForm final : public QDialog {
    Q_OBJECT
public:
    TypeForm(std::shared_ptr<LeaveBackend> backend, std::optional<LeaveType> type, QWidget *parent = nullptr);

    QCoro::Task<void> save();

private:
    void refresh();

    std::shared_ptr<LeaveBackend> backend_;
    std::optional<LeaveType> type_;
    bool saving_ = false;

    QLineEdit *name_;
    QLineEdit *days_;
    QCheckBox *paid_;
    QCheckBox *active_ = nullptr;
    QPushButton *save_;
};

TypeForm *openTypeForm(QWidget *context, std::shared_ptr<LeaveBackend> backend, std::optional<LeaveType> type);

// Asks for the name of a holiday; accepted, name() is the name without blanks at its ends.
class NameDialog final : public QDialog {
    Q_OBJECT
public:
    explicit NameDialog(QWidget *parent = nullptr);

    QString name() const;

private:
    QLineEdit *name_;
};

} // namespace kuvra::leave
