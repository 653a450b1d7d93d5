/*
 * Turns the empty optional by which the reader marks the end of the channel into an exception in
 * nextFrame() and a plain return in hold().
 */
#include "head/responder_frames.h"

#include <optional>
#include <stdexcept>

namespace kuvra::testing {

QCoro::Task<QByteArray> nextFrame(FrameReader &reader)
{
    auto waiting = reader.next();
    std::optional<QByteArray> frame = co_await waiting;
    if (!frame)
        throw std::runtime_error("the device hung up");
    co_return *frame;
}

QCoro::Task<void> hold(FrameReader &reader)
{
    while (true) {
        auto waiting = reader.next();
        if (!co_await waiting)
            co_return;
    }
}

} // namespace kuvra::testing
