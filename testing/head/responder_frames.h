#pragma once

#include "sync/frame_reader.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

namespace kuvra::testing {

// The next frame from the device; std::runtime_error "the device hung up" when its channel ends.
QCoro::Task<QByteArray> nextFrame(FrameReader &reader);

// Reads and drops frames until the device hangs up, so a responder that means to stay silent
// still notices the end of the channel.
QCoro::Task<void> hold(FrameReader &reader);

} // namespace kuvra::testing
