/*
 * Passes sends straight to the channel, while incoming frames come through the reader, which has
 * already been reading that channel.
 */
#include "carried_on_channel.h"

namespace kuvra {

CarriedOnChannel::CarriedOnChannel(std::unique_ptr<FrameChannel> channel,
                                   std::unique_ptr<FrameReader> reader)
    : channel_(std::move(channel)), reader_(std::move(reader))
{
}

CarriedOnChannel::~CarriedOnChannel() = default;

EventStream<QByteArray> &CarriedOnChannel::incoming()
{
    // The hand-over happens once, on first use; later calls return the same stream.
    if (!incoming_)
        incoming_ = reader_->handOver();
    return *incoming_;
}

void CarriedOnChannel::send(const QByteArray &frame)
{
    channel_->send(frame);
}

QCoro::Task<void> CarriedOnChannel::close()
{
    reader_->stop();
    co_await channel_->close();
}

} // namespace kuvra
