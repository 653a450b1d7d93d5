// What a WebSocket server sends: the upgrade answer, then frames. Parsing must give the same
// messages however the bytes are cut, stay within the message limit, and refuse only with
// WebSocketError.
#include "sync/websocket_frame.h"
#include "sync/websocket_handshake.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace kuvra;

constexpr std::uint64_t limit = 1 << 16;

struct Parsed {
    std::vector<WebSocketFrame> messages;
    std::string error;
    bool operator==(const Parsed &) const = default;
};

static Parsed parse(QByteArrayView stream, qsizetype step)
{
    Parsed out;
    WebSocketFrameParser parser(limit);
    WebSocketMessageAssembler assembler(limit);
    for (qsizetype at = 0; at < stream.size(); at += step) {
        // As the client does: frames completed before a refused one still count.
        std::vector<WebSocketFrame> frames;
        try {
            parser.feed(stream.sliced(at, std::min(step, stream.size() - at)), frames);
        } catch (const WebSocketError &error) {
            out.error = error.what();
        }
        try {
            for (auto &frame : frames)
                if (auto message = assembler.add(std::move(frame)))
                    out.messages.push_back(std::move(*message));
        } catch (const WebSocketError &error) {
            out.error = error.what();
        }
        if (!out.error.empty())
            break;
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype step = data[0] % 16 + 1;
    QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    // The frames are what follows a complete answer, or the whole input when there is none.
    QByteArray answerBuffer = stream;
    try {
        if (auto answer = takeUpgradeAnswer(answerBuffer)) {
            stream = answerBuffer;
            checkUpgradeAnswer(*answer, "dGhlIHNhbXBsZSBub25jZQ==");
        }
    } catch (const WebSocketError &) {
    }

    const Parsed whole = parse(stream, stream.size() + 1);
    if (parse(stream, step) != whole)
        std::abort();
    for (const auto &message : whole.messages)
        if (std::uint64_t(message.payload.size()) > limit)
            std::abort();
    return 0;
}
