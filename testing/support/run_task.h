#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace kuvra::testing {

// Spins the Qt event loop until the condition holds or the limit passes. Returns the condition.
bool spinUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

[[noreturn]] void abortStuck();

// Runs a coroutine to its end on the Qt event loop and gives back its value, or rethrows its
// error. A coroutine that never ends fails the test loudly instead of hanging it.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> result;
    std::exception_ptr error;
    bool finished = false;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    auto running = body();
    if (!spinUntil([&] { return finished; }, limit))
        abortStuck();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace kuvra::testing
