#pragma once

#include "main_thread.h"

#include "sync/shared_result.h"

#include <QCoro/QCoroTask>
#include <QThreadPool>

#include <exception>
#include <functional>

namespace kuvra {

// Runs work on a pool thread and resumes the awaiting coroutine on the main thread with its
// value or its error. The work must not touch widgets, sockets or other objects of the main
// thread.
template<typename T>
QCoro::Task<T> offMainThread(std::function<T()> work)
{
    SharedResult<T> done;
    QThreadPool::globalInstance()->start([done, work = std::move(work)]() {
        try {
            T value = work();
            postToMainThread([done, value = std::move(value)]() mutable { done.setValue(std::move(value)); });
        } catch (...) {
            postToMainThread([done, error = std::current_exception()]() mutable { done.setError(error); });
        }
    });
    co_return co_await done.wait();
}

} // namespace kuvra
