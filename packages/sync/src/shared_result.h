#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kuvra {

// One result that any number of callers can await, before or after it is set. A QCoro::Task can
// be awaited only once; single-flight operations hand out this instead. Copies share the result.
template<typename T>
class SharedResult {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done() const { return value.has_value() || error; }
    };

    // Holds a plain pointer on purpose: the caller keeps the state alive, and GCC 12 may destroy
    // a co_await operand twice, which must then be harmless.
    struct Awaiter {
        State *state;
        bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

public:
    SharedResult() : state_(std::make_shared<State>()) {}

    // Runs task to its end and keeps its outcome.
    static SharedResult fromTask(QCoro::Task<T> task)
    {
        SharedResult result;
        result.follow(std::move(task));
        return result;
    }

    bool isDone() const { return state_->done(); }
    bool failed() const { return static_cast<bool>(state_->error); }

    template<typename U = T>
        requires(!std::is_void_v<U>)
    void setValue(U value)
    {
        if (isDone())
            return;
        state_->value.emplace(std::move(value));
        wake();
    }

    template<typename U = T>
        requires std::is_void_v<U>
    void setValue()
    {
        if (isDone())
            return;
        state_->value.emplace();
        wake();
    }

    void setError(std::exception_ptr error)
    {
        if (isDone())
            return;
        state_->error = std::move(error);
        wake();
    }

    // Yields the value (a copy for each caller) or throws the error.
    QCoro::Task<T> wait() const
    {
        auto state = state_;
        co_await Awaiter{state.get()};
        if (state->error)
            std::rethrow_exception(state->error);
        // An explicit copy: QCoro's return_value() moves from any non-const lvalue it is given,
        // which would empty the stored value for the next waiter.
        if constexpr (!std::is_void_v<T>)
            co_return T(*state->value);
    }

    // For a result with one waiter only: yields the value moved out rather than copied (a large
    // answer is then neither copied nor freed twice), or throws the error.
    template<typename U = T>
        requires(!std::is_void_v<U>)
    QCoro::Task<T> take() const
    {
        auto state = state_;
        co_await Awaiter{state.get()};
        if (state->error)
            std::rethrow_exception(state->error);
        T value = std::move(*state->value);
        co_return value;
    }

private:
    QCoro::Task<void> follow(QCoro::Task<T> task)
    {
        SharedResult self = *this;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                self.setValue();
            } else {
                self.setValue(co_await std::move(task));
            }
        } catch (...) {
            self.setError(std::current_exception());
        }
    }

    void wake()
    {
        auto waiters = std::exchange(state_->waiters, {});
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> state_;
};

} // namespace kuvra
