/*
 * Lets a coroutine run unawaited by wrapping it in one that catches whatever it throws.
 */
#include "detach.h"

#include <QDebug>

#include <exception>

namespace kuvra {
namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qDebug().noquote() << what << "failed:" << error.what();
    } catch (...) {
        qDebug().noquote() << what << "failed";
    }
}

} // namespace

void detach(QCoro::Task<void> task, const char *what)
{
    // what stays a bare pointer until the task ends, so pass a string literal.
    guarded(std::move(task), what);
}

} // namespace kuvra
