#pragma once

#include <QObject>
#include <QTimer>

#include <coroutine>
#include <optional>
#include <utility>

namespace kuvra::detail {

// The result a suspended coroutine waits for. It lives in the waiting coroutine's frame; the
// awaiter holds only a pointer to it, because GCC 12 may destroy a co_await operand twice.
template<typename T>
struct Outcome {
    std::optional<T> result;
    std::coroutine_handle<> waiter;
    // Owns the resumption: destroying the frame drops a resumption still queued.
    QObject context;

    // Settles once. The waiter resumes from the event loop, never from inside the signal that
    // settled it, so it may delete the sender.
    void settle(T value)
    {
        if (result)
            return;
        result = std::move(value);
        if (auto handle = std::exchange(waiter, {}))
            QTimer::singleShot(0, &context, [handle] { handle.resume(); });
    }
};

template<typename T>
struct OutcomeAwaiter {
    Outcome<T> *outcome;

    bool await_ready() const noexcept { return outcome->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { outcome->waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace kuvra::detail
