#pragma once

#include "sync/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace kuvra {

// How guard words what went wrong.
struct GuardWording {
    // The snack bar's text for a refusal; its message when unset.
    std::function<QString(const CallFailed &)> refusal;
    // When set, any other failure is shown in a snack bar with this text and answered false;
    // when unset it is thrown on to guard's caller unchanged.
    std::function<QString(std::exception_ptr)> otherFailure;
};

// Runs one write of a screen (or several in a row). true when it completes, whatever its
// result. A CallFailed gives false and, while context is still shown in its window, a snack bar
// with its wording; other failures are passed on unless wording says otherwise.
QCoro::Task<bool> guard(QWidget *context, std::function<QCoro::Task<void>()> action,
                        GuardWording wording = {});

} // namespace kuvra
