#pragma once

#include "event_stream.h"

#include <cstdint>
#include <map>
#include <memory>

namespace kuvra {

// Events for any number of listeners. Each listener gets every event emitted while it listens,
// in order; an event emitted while nobody listens is dropped. Ending the broadcast ends every
// listener, and a listener that comes later finds it ended.
template<typename T>
class Broadcast {
    struct State {
        std::map<std::uint64_t, EventStream<T>> listeners;
        std::uint64_t nextId = 0;
        bool ended = false;
    };

public:
    // One listener's view; it stops listening when it goes.
    class Listener {
    public:
        Listener(Listener &&) noexcept = default;
        Listener &operator=(Listener &&) noexcept = default;
        ~Listener()
        {
            if (auto state = state_.lock())
                state->listeners.erase(id_);
        }

        // The next event; nothing once the broadcast has ended or this listener has stopped.
        QCoro::Task<std::optional<T>> next() { return events_.next(); }

        // Stops listening at once: later events are not kept, and a next() that waits now gives
        // nothing (resuming its caller from inside this call). Events already kept are still
        // given first.
        void stop()
        {
            if (auto state = state_.lock())
                state->listeners.erase(id_);
            state_.reset();
            events_.finish();
        }

    private:
        friend class Broadcast;
        Listener(std::weak_ptr<State> state, std::uint64_t id, EventStream<T> events)
            : state_(std::move(state)), id_(id), events_(std::move(events))
        {
        }

        std::weak_ptr<State> state_;
        std::uint64_t id_;
        EventStream<T> events_;
    };

    Broadcast() : state_(std::make_shared<State>()) {}

    Listener listen()
    {
        EventStream<T> events;
        if (state_->ended)
            events.finish();
        const std::uint64_t id = state_->nextId++;
        if (!state_->ended)
            state_->listeners.emplace(id, events);
        return Listener(state_, id, events);
    }

    void publish(const T &event)
    {
        // A listener woken by push may stop listening (or start another) before this returns.
        const auto listeners = state_->listeners;
        for (const auto &[id, events] : listeners) {
            EventStream<T> stream = events;
            stream.push(event);
        }
    }

    void finish()
    {
        if (state_->ended)
            return;
        state_->ended = true;
        const auto listeners = std::exchange(state_->listeners, {});
        for (const auto &[id, events] : listeners) {
            EventStream<T> stream = events;
            stream.finish();
        }
    }

    bool ended() const { return state_->ended; }
    std::size_t listenerCount() const { return state_->listeners.size(); }

private:
    std::shared_ptr<State> state_;
};

} // namespace kuvra
