#pragma once

#include "head_link/device_enrolment.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace kuvra {

class AppButton;
class AppField;
class StyledText;

// The screen that links a new till to its company: a code pasted into the field, or scanned,
// goes to the enrol action; a failure shows as a text by its kind, and the screen can be tried
// again with another code.
class TillEnrolPage final : public QWidget {
    Q_OBJECT
public:
    // Completes once the till is enrolled; fails with the enrolment's failure.
    using EnrolAction = std::function<QCoro::Task<void>(QString code)>;
    // The scanner: the text of a scanned code, or none.
    using Scanner = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;

    TillEnrolPage(EnrolAction enrol, std::function<void()> afterEnrol, Scanner scanner = {},
                  QWidget *parent = nullptr);

    bool busy() const { return busy_; }
    const QString &errorText() const { return errorText_; }

    // What the buttons run; exposed so that a test can await them.
    QCoro::Task<void> connectWith(QString code);
    QCoro::Task<void> scan();

    // The text shown for an enrolment failure.
    static QString errorTextOf(std::exception_ptr failure);

private:
    void refresh();

    EnrolAction enrol_;
    std::function<void()> afterEnrol_;
    Scanner scanner_;
    bool busy_ = false;
    QString errorText_;

    AppButton *scan_ = nullptr;
    AppField *field_;
    StyledText *error_;
    AppButton *connect_;
};

} // namespace kuvra
