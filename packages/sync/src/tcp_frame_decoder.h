#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

namespace kuvra {

// Splits a TCP byte stream into frames, each a 4-byte big-endian length and that many bytes.
// Holds at most one partial header and one partial body, so the length limit bounds memory.
class TcpFrameDecoder {
public:
    static constexpr std::uint32_t maxFrameLength = 16777216;

    // Appends to frames every frame that chunk completes, in order. A length above the limit
    // throws StateError "Frame of N bytes exceeds 16777216" after the frames before it were
    // appended; the decoder must not be fed again after that.
    void feed(QByteArrayView chunk, std::vector<QByteArray> &frames);

    // True while a header or body has been started but not finished.
    bool midFrame() const { return !header_.isEmpty() || expected_.has_value(); }

private:
    QByteArray header_;
    QByteArray body_;
    std::optional<std::uint32_t> expected_;
};

} // namespace kuvra
