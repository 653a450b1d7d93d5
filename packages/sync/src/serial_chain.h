#pragma once

#include "shared_result.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace kuvra {

// Runs asynchronous steps one at a time in the order they were handed in. A step that fails
// gives its error to its own caller only; the next step still runs.
class SerialChain {
public:
    template<typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> step)
    {
        SharedResult<void> previous = tail_;
        SharedResult<void> mine;
        tail_ = mine;
        // Tasks are awaited as named locals: GCC 12 may destroy a co_await temporary twice.
        auto before = previous.wait(); // chain gates are only ever set, never failed
        co_await before;
        const Release release{mine};
        auto work = step();
        if constexpr (std::is_void_v<T>)
            co_await work;
        else
            co_return co_await work;
    }

    // True while no step is queued or running.
    bool idle() const { return tail_.isDone(); }

private:
    // Opens the gate for the next step however this one ends.
    struct Release {
        SharedResult<void> gate;
        ~Release() { gate.setValue(); }
    };

    SharedResult<void> tail_ = [] {
        SharedResult<void> done;
        done.setValue();
        return done;
    }();
};

} // namespace kuvra
