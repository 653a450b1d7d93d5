#pragma once

#include "errors.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace kuvra {

// A queue of events with one listener. Events pushed before the listener asks are kept, so
// nothing that arrives early is lost. The stream ends cleanly (next() gives nothing) or with an
// error (next() throws it once the queued events are taken).
template<typename T>
class EventStream {
    struct State {
        std::deque<T> queue;
        bool ended = false;
        std::exception_ptr error;
        std::coroutine_handle<> listener;
    };

    // Holds a plain pointer on purpose: the caller keeps the state alive, and GCC 12 may destroy
    // a co_await operand twice, which must then be harmless.
    struct Awaiter {
        State *state;
        bool await_ready() const noexcept { return !state->queue.empty() || state->ended; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            if (state->listener)
                throw StateError("The stream already has a listener");
            state->listener = handle;
        }
        void await_resume() const noexcept {}
    };

public:
    EventStream() : state_(std::make_shared<State>()) {}

    void push(T event)
    {
        if (state_->ended)
            return;
        state_->queue.push_back(std::move(event));
        wake();
    }

    void finish() { end(nullptr); }
    void fail(std::exception_ptr error) { end(std::move(error)); }

    bool ended() const { return state_->ended; }
    qsizetype pending() const { return static_cast<qsizetype>(state_->queue.size()); }

    // The next event; nothing when the stream has ended cleanly; the error when it failed.
    QCoro::Task<std::optional<T>> next()
    {
        auto state = state_;
        co_await Awaiter{state.get()};
        if (!state->queue.empty()) {
            T event = std::move(state->queue.front());
            state->queue.pop_front();
            co_return event;
        }
        if (state->error)
            std::rethrow_exception(state->error);
        co_return std::nullopt;
    }

private:
    void end(std::exception_ptr error)
    {
        if (state_->ended)
            return;
        state_->ended = true;
        state_->error = std::move(error);
        wake();
    }

    void wake()
    {
        if (auto handle = std::exchange(state_->listener, {}))
            handle.resume();
    }

    std::shared_ptr<State> state_;
};

} // namespace kuvra
