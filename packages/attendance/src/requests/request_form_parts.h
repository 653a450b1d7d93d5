#pragma once

#include "attendance/ports/attendance_backend.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QDialog;
class QVBoxLayout;

// The parts the two request forms share.
namespace kuvra {

class AppButton;
class StyledText;

inline constexpr int requestFormGap = 16;

// The form's column with its title on top.
QVBoxLayout *requestFormLayout(QDialog *form, const QString &title);
// A row with icon, a text the form keeps up to date (returned) and "Change" at its end.
StyledText *addChangeRow(QDialog *form, QVBoxLayout *layout, char16_t icon, std::function<void()> onChange);
// "Cancel" and "Send" at the foot; returns "Send", which starts without an action.
AppButton *addRequestActions(QDialog *form, QVBoxLayout *layout);
// "Send" runs send while ready and is disabled otherwise.
void setSendable(AppButton *button, bool ready, std::function<void()> send);

// Sends request as "attendance.request" through guard and closes form, if still shown, once the
// Head took it. A refusal shows its message and leaves the form as it is; any other failure is
// thrown on. setSending(true) before and setSending(false) after, while the form is there.
QCoro::Task<void> sendRequest(QDialog *form, std::shared_ptr<AttendanceBackend> backend, nlohmann::json request,
                              std::function<void(bool sending)> setSending);

} // namespace kuvra
