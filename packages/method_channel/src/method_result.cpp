/*
 * Lets one answer per call through. The public answering methods build a MethodAnswer and pass it
 * to answer(), where an atomic flag in the shared State picks the first and queues its delivery.
 * The destructor of State tests the same flag to catch a call that nobody answered.
 */
#include "method_result.h"

#include "main_thread.h"

#include <QDebug>

#include <atomic>

namespace kuvra {

struct MethodResult::State {
    explicit State(Delivery deliverTo) : deliver(std::move(deliverTo)) {}

    ~State()
    {
        // After a normal answer the flag is already true and there is nothing left to send.
        if (answered.exchange(true))
            return;
        qWarning("A method call was dropped without an answer");
        MethodAnswer dropped{MethodAnswer::Kind::Error, {}, QStringLiteral("unanswered"),
                             QStringLiteral("The plug-in dropped the call without answering"), {}};
        // The callback is moved into the queued work, since this State is gone by the time that
        // runs.
        postToMainThread([deliver = std::move(deliver), dropped]() { deliver(dropped); });
    }

    std::atomic<bool> answered = false;
    Delivery deliver;
};

MethodResult::MethodResult(Delivery deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

void MethodResult::success(ChannelValue value) const
{
    answer({MethodAnswer::Kind::Success, std::move(value), {}, {}, {}});
}

void MethodResult::error(QString code, QString message, ChannelValue details) const
{
    answer({MethodAnswer::Kind::Error, {}, std::move(code), std::move(message), std::move(details)});
}

void MethodResult::notImplemented() const
{
    answer({MethodAnswer::Kind::NotImplemented, {}, {}, {}, {}});
}

bool MethodResult::answered() const
{
    return state_->answered.load();
}

void MethodResult::answer(MethodAnswer answer) const
{
    // exchange sets the flag and reads its old value in one step; with a separate load and store,
    // two threads could both see false and both deliver.
    if (state_->answered.exchange(true)) {
        qWarning("A method call was answered more than once; the later answer is dropped");
        return;
    }
    // Queued even on the main thread, so the caller never sees the answer inside the handler.
    postToMainThread([state = state_, answer = std::move(answer)]() { state->deliver(answer); });
}

} // namespace kuvra
