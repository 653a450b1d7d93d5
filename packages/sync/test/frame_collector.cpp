/*
 * Drains a stream into a CollectedFrames through a coroutine nobody awaits: QCoro starts it at
 * once, it owns the stream, and a failure is kept as text because no caller would see it.
 */
#include "frame_collector.h"

#include <QCoro/QCoroTask>

#include <exception>

namespace kuvra::testing {
namespace {

QCoro::Task<void> listen(EventStream<QByteArray> stream, CollectedFrames *out)
{
    try {
        while (auto frame = co_await stream.next())
            out->frames.push_back(*frame);
    } catch (const std::exception &error) {
        out->error = error.what();
    }
    out->ended = true;
}

} // namespace

void collectFrames(EventStream<QByteArray> stream, CollectedFrames &out)
{
    listen(std::move(stream), &out);
}

} // namespace kuvra::testing
