#pragma once

#include "event_stream.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

namespace kuvra {

// A two-way channel of whole byte frames with one peer, in order, over TCP or the relay.
class FrameChannel {
public:
    virtual ~FrameChannel() = default;

    // Received frames in arrival order, for one listener. Ends when the peer or the connection
    // ends, and carries the failure first when the channel failed.
    virtual EventStream<QByteArray> &incoming() = 0;

    // Queues one frame without waiting. Throws StateError once the channel is closed, so the
    // layer above can report that send's failure.
    virtual void send(const QByteArray &frame) = 0;

    // Ends the channel; safe to call more than once.
    virtual QCoro::Task<void> close() = 0;
};

} // namespace kuvra
