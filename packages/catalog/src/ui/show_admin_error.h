#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace kuvra {

// The one message of a failed catalog write: the approval text for ApprovalPending, else the
// error's text form ("CallFailed(code): message" for a refusal of the Head).
QString adminErrorText(std::exception_ptr error);

// Shows adminErrorText in a snack bar of context's window, for the default duration.
void showAdminError(QWidget *context, std::exception_ptr error);

} // namespace kuvra
