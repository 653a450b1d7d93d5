// The TCP frame decoder must give the same frames, and the same refusal, however the stream is
// cut into chunks; it never throws anything but StateError and never returns an oversized frame.
#include "sync/errors.h"
#include "sync/tcp_frame_decoder.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace kuvra;

struct Decoded {
    std::vector<QByteArray> frames;
    std::string error;
    bool operator==(const Decoded &) const = default;
};

static Decoded decode(QByteArrayView stream, size_t step)
{
    Decoded out;
    TcpFrameDecoder decoder;
    try {
        for (qsizetype at = 0; at < stream.size(); at += qsizetype(step))
            decoder.feed(stream.sliced(at, std::min<qsizetype>(qsizetype(step), stream.size() - at)),
                         out.frames);
    } catch (const StateError &error) {
        out.error = error.what();
    }
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = data[0] % 16 + 1;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const Decoded whole = decode(stream, stream.size() + 1);
    if (decode(stream, step) != whole)
        std::abort();
    for (const auto &frame : whole.frames)
        if (frame.size() > qsizetype(TcpFrameDecoder::maxFrameLength))
            std::abort();
    return 0;
}
