#pragma once

#include "channel_value.h"

#include <QString>

#include <functional>
#include <memory>

namespace kuvra {

// What a plug-in said to one call.
struct MethodAnswer {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    ChannelValue value;
    QString code;
    QString message;
    ChannelValue details;
};

// The answer callback of one method call. Copies share the call: the first answer, from any
// thread, wins and is delivered on the main thread, always after the handler that received the
// call has returned; later answers are dropped with a warning. A call whose last copy goes away
// unanswered is answered as an error, so the caller never waits for ever.
class MethodResult {
public:
    using Delivery = std::function<void(MethodAnswer)>;

    explicit MethodResult(Delivery deliver);

    void success(ChannelValue value = {}) const;
    void error(QString code, QString message = {}, ChannelValue details = {}) const;
    void notImplemented() const;

    bool answered() const;

private:
    struct State;
    void answer(MethodAnswer answer) const;

    std::shared_ptr<State> state_;
};

} // namespace kuvra
