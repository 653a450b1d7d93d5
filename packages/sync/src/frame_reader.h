#pragma once

#include "clock.h"
#include "event_stream.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace kuvra {

// Reads a channel's frames one at a time, each wait with its own time-out. It starts taking
// frames from the channel at once and keeps those that arrive while nobody waits, so a frame
// the peer sends early (right after a handshake message, say) is never lost, and a protocol can
// hand the very same reader on to the next layer.
class FrameReader {
public:
    enum class Outcome { Frame, Ended, TimedOut };
    struct Read {
        Outcome outcome;
        QByteArray frame; // set when outcome is Frame
    };

    FrameReader(EventStream<QByteArray> source, Clock &clock);
    ~FrameReader();
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    // The next frame, or Ended when the channel ended cleanly or the reader was stopped, or
    // TimedOut when nothing came within timeout (frames that come later are kept). Throws the
    // channel's failure once the frames before it were read. One waiter at a time.
    QCoro::Task<Read> next(std::chrono::milliseconds timeout);

    // The next frame without a time-out; nothing at the end.
    QCoro::Task<std::optional<QByteArray>> next();

    // A frame that has already arrived and not been read yet, without waiting; none otherwise.
    std::optional<QByteArray> takeQueued();

    // Stops reading: a waiting caller gets Ended, and so does every later call.
    void stop();
    bool stopped() const;

    // Gives up reading here and returns a stream of the frames not read yet followed by all
    // that the channel still brings, with its end or failure. Stopping the reader ends it.
    EventStream<QByteArray> handOver();

    struct State;

private:
    std::shared_ptr<State> state_;
    Clock *clock_;
};

} // namespace kuvra
