#pragma once

#include "frame_channel.h"
#include "frame_reader.h"

#include <memory>
#include <optional>

namespace kuvra {

// Lets a second protocol carry on over a channel that a first one has been reading through
// reader (enrolment after joining by code, on the same relay channel): incoming yields exactly
// the frames the reader has not consumed yet, then the rest.
class CarriedOnChannel final : public FrameChannel {
public:
    CarriedOnChannel(std::unique_ptr<FrameChannel> channel, std::unique_ptr<FrameReader> reader);
    ~CarriedOnChannel() override;

    EventStream<QByteArray> &incoming() override;
    void send(const QByteArray &frame) override;
    // Stops the reader, then closes the channel underneath.
    QCoro::Task<void> close() override;

private:
    std::unique_ptr<FrameChannel> channel_;
    std::unique_ptr<FrameReader> reader_;
    std::optional<EventStream<QByteArray>> incoming_;
};

} // namespace kuvra
