#pragma once

#include "sync/event_stream.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace kuvra::testing {

// Everything a channel's incoming stream delivered, filled in as it arrives. Declare it before
// the channel so that it outlives the channel's final end.
struct CollectedFrames {
    std::vector<QByteArray> frames;
    bool ended = false;
    std::string error; // what() of the failure the stream ended with, if any

    bool endedWithError() const { return ended && !error.empty(); }
};

// Starts listening to stream and records into out until the stream ends.
void collectFrames(EventStream<QByteArray> stream, CollectedFrames &out);

} // namespace kuvra::testing
