// An enrolment code text either parses to a code whose canonical text parses back to the same
// code, or is refused with FormatError; an owner-keys code of any device id and keys is JSON.
#include "sync/enrolment_qr.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/owner_keys_code.h"

#include <cstdlib>

using namespace kuvra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(input);
    try {
        const EnrolmentQr code = EnrolmentQr::parse(text);
        if (!(EnrolmentQr::parse(code.toString()) == code))
            std::abort();
    } catch (const FormatError &) {
    }

    const qsizetype third = input.size() / 3;
    const OwnerKeysCode keys{QString::fromUtf8(input.left(third)), input.mid(third, third),
                             third % 2 ? std::optional<QByteArray>(input.mid(2 * third)) : std::nullopt};
    const json::Json written = json::parse(keys.toString().toUtf8());
    if (written.at("t") != "owner-keys" || written.contains("approve") != keys.approve.has_value())
        std::abort();
    return 0;
}
