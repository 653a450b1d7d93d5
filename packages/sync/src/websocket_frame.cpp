/*
 * Encodes masked client frames and decodes what a server sends in two stages. WebSocketFrameParser
 * cuts the byte stream into single frames and checks each header; WebSocketMessageAssembler then
 * joins fragments into whole messages and lets control frames through. Both keep unfinished input
 * between calls and throw WebSocketError on a breach of the protocol or a size limit.
 */
#include "websocket_frame.h"

#include <QStringDecoder>
#include <QtEndian>

namespace kuvra {
namespace {

// Control opcodes have bit 3 set: ping is 0x9, while text is 0x1.
bool isControl(WebSocketOpcode opcode)
{
    return (std::uint8_t(opcode) & 0x8) != 0;
}

bool isKnown(std::uint8_t opcode)
{
    switch (opcode) {
    case 0x0: case 0x1: case 0x2: case 0x8: case 0x9: case 0xA:
        return true;
    default:
        return false;
    }
}

// Decoding happens on conversion to QString, so the otherwise unused result is needed before
// hasError() means anything. Stateless makes a sequence cut off at the end an error.
bool isUtf8(const QByteArray &text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder.decode(text);
    return !decoder.hasError();
}

} // namespace

WebSocketError::WebSocketError(std::string message, std::optional<int> statusCode)
    : KuvraError("WebSocketError", std::move(message)), statusCode_(statusCode)
{
}

QByteArray encodeClientFrame(const WebSocketFrame &frame, QByteArrayView maskKey)
{
    if (maskKey.size() != 4)
        throw ArgumentError("A WebSocket mask key is 4 bytes", "maskKey");
    const auto length = std::uint64_t(frame.payload.size());
    QByteArray out;
    // The longest header is 14 bytes: 2 fixed, 8 of extended length and 4 of mask key.
    out.reserve(qsizetype(14 + length));
    out.append(char((frame.final ? 0x80 : 0x00) | std::uint8_t(frame.opcode)));
    // The shortest length form is chosen: 125 fits in the second byte (FD with the mask bit),
    // while 126 is written as FE 00 7E.
    if (length < 126) {
        out.append(char(0x80 | length));
    } else if (length <= 0xFFFF) {
        out.append(char(0x80 | 126));
        char extended[2];
        qToBigEndian<std::uint16_t>(std::uint16_t(length), extended);
        out.append(extended, 2);
    } else {
        out.append(char(0x80 | 127));
        char extended[8];
        qToBigEndian<std::uint64_t>(length, extended);
        out.append(extended, 8);
    }
    out.append(maskKey);
    const qsizetype start = out.size();
    out.append(frame.payload);
    for (qsizetype i = 0; i < frame.payload.size(); ++i)
        out[start + i] = char(out[start + i] ^ maskKey[i % 4]);
    return out;
}

// Consumes as many whole frames as the buffer holds and keeps the rest for the next call. A throw
// leaves the buffer untrimmed, with frames already appended, so the parser must not be fed again
// afterwards.
void WebSocketFrameParser::feed(QByteArrayView bytes, std::vector<WebSocketFrame> &frames)
{
    buffer_.append(bytes);
    qsizetype at = 0;
    while (true) {
        const qsizetype available = buffer_.size() - at;
        if (available < 2)
            break;
        const auto *data = reinterpret_cast<const std::uint8_t *>(buffer_.constData() + at);
        const std::uint8_t first = data[0];
        const std::uint8_t second = data[1];
        if (first & 0x70)
            throw WebSocketError("The server set reserved WebSocket bits");
        if (!isKnown(first & 0x0F))
            throw WebSocketError("The server sent an unknown WebSocket opcode");
        const auto opcode = WebSocketOpcode(first & 0x0F);
        const bool final = (first & 0x80) != 0;
        if (second & 0x80)
            throw WebSocketError("The server sent a masked WebSocket frame");
        std::uint64_t length = second & 0x7F;
        qsizetype headerSize = 2;
        if (length == 126) {
            if (available < 4)
                break;
            length = qFromBigEndian<std::uint16_t>(data + 2);
            headerSize = 4;
            // The two-byte form is for 126 to 65535 only; FE-style padding of a length such as 5
            // is refused.
            if (length < 126)
                throw WebSocketError("The server sent a WebSocket length in a longer form than needed");
        } else if (length == 127) {
            if (available < 10)
                break;
            length = qFromBigEndian<std::uint64_t>(data + 2);
            headerSize = 10;
            // The eight-byte form must exceed 65535 and leave the top bit clear.
            if (length <= 0xFFFF || (length >> 63) != 0)
                throw WebSocketError("The server sent a WebSocket length in a longer form than needed");
        }
        if (isControl(opcode) && (!final || length > 125))
            throw WebSocketError("The server sent a fragmented or long WebSocket control frame");
        // Judged from the header alone, so an oversized frame fails without waiting for its
        // payload.
        if (length > maxPayload_)
            throw WebSocketError("The server sent a WebSocket frame of " + std::to_string(length)
                                 + " bytes, more than " + std::to_string(maxPayload_));
        if (std::uint64_t(available - headerSize) < length)
            break;
        frames.push_back({final, opcode, buffer_.mid(at + headerSize, qsizetype(length))});
        at += headerSize + qsizetype(length);
    }
    // Removes all consumed frames at once, after the loop, instead of shifting the buffer for
    // each.
    buffer_.remove(0, at);
}

// Returns a frame when something is complete and nothing while fragments are pending. Text "Hel"
// not final, a ping, then a final continuation "lo" yield nothing, the ping, and text "Hello".
std::optional<WebSocketFrame> WebSocketMessageAssembler::add(WebSocketFrame frame)
{
    // Control frames may come between fragments, so they pass without touching partial_.
    if (isControl(frame.opcode))
        return frame;
    if (frame.opcode == WebSocketOpcode::Continuation) {
        if (!partial_)
            throw WebSocketError("The server continued a WebSocket message it never began");
        if (std::uint64_t(partial_->payload.size()) + std::uint64_t(frame.payload.size())
            > maxMessage_) {
            throw WebSocketError("The server sent a WebSocket message of more than "
                                 + std::to_string(maxMessage_) + " bytes");
        }
        partial_->payload.append(frame.payload);
        if (!frame.final)
            return std::nullopt;
        // The joined frame keeps the opcode of the first fragment, so callers see Text or Binary
        // and not Continuation.
        frame = std::move(*partial_);
        partial_.reset();
    } else {
        if (partial_)
            throw WebSocketError("The server began a WebSocket message inside another");
        if (!frame.final) {
            partial_ = std::move(frame);
            return std::nullopt;
        }
    }
    frame.final = true;
    // Checked on the whole message, because a character may be split across two fragments.
    if (frame.opcode == WebSocketOpcode::Text && !isUtf8(frame.payload))
        throw WebSocketError("The server sent WebSocket text that is not UTF-8");
    return frame;
}

} // namespace kuvra
