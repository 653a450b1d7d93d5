// The texts a person or a link hands to joining: a typed join code, a join link, and whatever
// the Head answers during a join. A code parses or is refused with JoinCodeFormatException; a
// link gives a text that a new link carries back, or nothing; a join ends in JoinRefused (or,
// for an input that happens to be right, an enrolment code) with the channel closed.
//
// The input's first byte picks the use; for a join the rest is the Head's messages, split at
// zero bytes.
#include "fuzz_doubles.h"
#include "sync/frame_channel.h"
#include "sync/join_code.h"
#include "sync/join_link.h"
#include "sync/join_with_code.h"

#include <cstdlib>

using namespace kuvra;

namespace {

class MemoryChannel final : public FrameChannel {
public:
    EventStream<QByteArray> &incoming() override { return incoming_; }
    void send(const QByteArray &) override
    {
        if (closed)
            throw StateError("The channel is closed");
    }
    QCoro::Task<void> close() override
    {
        closed = true;
        incoming_.finish();
        co_return;
    }
    EventStream<QByteArray> incoming_;
    bool closed = false;
};

QCoro::Task<void> join(std::unique_ptr<MemoryChannel> channel, bool *done)
{
    static fuzz::NeverClock clock;
    static fuzz::FixedRandom random;
    MemoryChannel &held = *channel;
    try {
        auto joining = joinWithCode(std::move(channel), JoinCode::parse("7K3MP9QX"), {&clock, &random});
        JoinedByCode joined = co_await joining;
        auto closing = joined.channel->close();
        co_await closing;
    } catch (const JoinRefused &) {
        (void)held;
    }
    *done = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        try {
            const JoinCode code = JoinCode::parse(QString::fromUtf8(rest));
            if (JoinCode::parse(code.toString()).text() != code.text() || code.w().size() != 32)
                std::abort();
        } catch (const JoinCodeFormatException &) {
        }
        break;
    case 1: {
        const std::optional<QString> text = joinCode(QUrl(QString::fromUtf8(rest)));
        if (text && text->trimmed() == *text && joinCode(joinLink(*text)) != text)
            std::abort();
        break;
    }
    default: {
        auto channel = std::make_unique<MemoryChannel>();
        for (const QByteArray &message : rest.split('\0'))
            channel->incoming_.push(message);
        channel->incoming_.finish();
        bool done = false;
        auto running = join(std::move(channel), &done);
        if (!done)
            std::abort();
        break;
    }
    }
    return 0;
}
