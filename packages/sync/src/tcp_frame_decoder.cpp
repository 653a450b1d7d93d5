/*
 * Turns arbitrary TCP chunks into whole frames with two states: without expected_ it gathers the 4
 * header bytes, with expected_ it fills body_ up to that length. The state survives between calls,
 * so a frame may be split anywhere, and one chunk may finish several frames.
 */
#include "tcp_frame_decoder.h"

#include "errors.h"

#include <QtEndian>

#include <algorithm>

namespace kuvra {
namespace {

// Grows the body as bytes arrive rather than trusting the announced length up front, so a
// header alone cannot make us allocate 16 MiB.
constexpr qsizetype initialBodyReserve = 64 * 1024;

} // namespace

void TcpFrameDecoder::feed(QByteArrayView chunk, std::vector<QByteArray> &frames)
{
    while (!chunk.isEmpty()) {
        if (expected_) {
            const qsizetype missing = qsizetype(*expected_) - body_.size();
            const qsizetype take = std::min(missing, chunk.size());
            body_.append(chunk.first(take));
            chunk = chunk.sliced(take);
            if (body_.size() == qsizetype(*expected_)) {
                expected_.reset();
                // The exchange leaves body_ empty, which the size arithmetic of the next frame
                // depends on.
                frames.push_back(std::exchange(body_, {}));
            }
            continue;
        }
        const qsizetype take = std::min<qsizetype>(4 - header_.size(), chunk.size());
        header_.append(chunk.first(take));
        chunk = chunk.sliced(take);
        if (header_.size() < 4)
            return;
        // Header bytes 00 00 and, in a later chunk, 00 05 give a length of 5.
        const std::uint32_t length = qFromBigEndian<std::uint32_t>(header_.constData());
        header_.clear();
        if (length > maxFrameLength) {
            throw StateError("Frame of " + std::to_string(length) + " bytes exceeds "
                             + std::to_string(maxFrameLength));
        }
        // An empty frame must be emitted here: the body branch runs only once more bytes arrive.
        if (length == 0) {
            frames.emplace_back();
            continue;
        }
        expected_ = length;
        body_.reserve(std::min<qsizetype>(length, initialBodyReserve));
    }
}

} // namespace kuvra
