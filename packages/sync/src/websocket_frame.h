#pragma once

#include "errors.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

namespace kuvra {

// A WebSocket peer that broke the protocol (a bad frame or upgrade answer), or a WebSocket
// that could not be opened. statusCode is the HTTP status of the upgrade answer when the
// server sent one: the server was reached even though the upgrade failed.
class WebSocketError : public KuvraError {
public:
    explicit WebSocketError(std::string message, std::optional<int> statusCode = {});
    const std::optional<int> &statusCode() const noexcept { return statusCode_; }

private:
    std::optional<int> statusCode_;
};

enum class WebSocketOpcode : std::uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

struct WebSocketFrame {
    bool final = true;
    WebSocketOpcode opcode = WebSocketOpcode::Binary;
    QByteArray payload;

    bool operator==(const WebSocketFrame &) const = default;
};

// A client frame: always masked, with the given 4-byte key.
QByteArray encodeClientFrame(const WebSocketFrame &frame, QByteArrayView maskKey);

// Reads the frames a server sends. Rejects with WebSocketError what RFC 6455 forbids a server
// to send (masked frames, reserved bits, unknown opcodes, long or fragmented control frames,
// non-minimal lengths) and any payload over maxPayload, before buffering it.
class WebSocketFrameParser {
public:
    explicit WebSocketFrameParser(std::uint64_t maxPayload) : maxPayload_(maxPayload) {}

    // Appends the frames that bytes complete; after a throw the parser must not be fed again.
    void feed(QByteArrayView bytes, std::vector<WebSocketFrame> &frames);

private:
    std::uint64_t maxPayload_;
    QByteArray buffer_;
};

// Joins data frames into messages and checks that fragments follow each other properly.
// Control frames pass through untouched; they may come between fragments.
class WebSocketMessageAssembler {
public:
    explicit WebSocketMessageAssembler(std::uint64_t maxMessage) : maxMessage_(maxMessage) {}

    // A whole message (Text or Binary, final set) once frame completes one, a control frame
    // as it is, or nothing while a message is still in fragments. Text is checked as UTF-8.
    std::optional<WebSocketFrame> add(WebSocketFrame frame);

private:
    std::uint64_t maxMessage_;
    std::optional<WebSocketFrame> partial_;
};

} // namespace kuvra
