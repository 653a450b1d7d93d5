// Certificates and chains from a peer: parsing may refuse only with FormatError, a parsed
// certificate must survive its own JSON form unchanged, and checking a chain or handing it to
// the directories may refuse only with their typed rejections.
#include "sync/approval_certificate.h"
#include "sync/certificate.h"
#include "fuzz_support.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "sync/signing.h"

#include <cstdlib>
#include <string_view>

using namespace kuvra;

namespace {

// The private scalar is 31 zero bytes and a one, so the root key is the same in every run and an
// input that gets past its signature check keeps doing so.
const TrustAnchor &anchor()
{
    static const TrustAnchor value{
        "co-test", P256SoftwareKey::fromPrivateScalar("root", QByteArray(31, '\0') + '\x01').publicKey()};
    return value;
}

template<typename Certificate>
std::optional<Certificate> parsed(const json::Json &value)
{
    // An abort is no exception, so the catch below can't hide a failed round trip. An exception
    // other than FormatError passes through and ends the run as a finding.
    try {
        const Certificate certificate = Certificate::fromJson(value);
        if (!(Certificate::fromJson(certificate.toJson()) == certificate))
            std::abort();
        return certificate;
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

void checkChain(const json::Json &list)
{
    CertificateChain chain;
    // One element that doesn't parse drops the whole list, while an empty list goes on as an empty
    // chain.
    for (const json::Json &element : list) {
        const auto certificate = parsed<DeviceCertificate>(element);
        if (!certificate)
            return;
        chain.append(*certificate);
    }
    try {
        verifyChain(chain, anchor(), {"revoked"});
    } catch (const CertificateRejected &) {
    }
    CertificateDirectory directory(anchor(), [] { return RevokedDevices{"revoked"}; });
    try {
        directory.resolve(chain, {});
    } catch (const CertificateRejected &) {
    }
    // These lookups run whether resolve accepted or refused the chain, and outside any try, so
    // whatever they throw ends the run.
    if (!chain.isEmpty()) {
        directory.knownChainOf(chain.first().device);
        directory.certificateOf(chain.first().device);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto input = fuzz::jsonInput(data, size);
    if (!input)
        return 0;
    const json::Json &value = *input;
    if (value.is_array()) {
        checkChain(value);
        return 0;
    }
    // The result is ignored because parsed aborts by itself on a mismatch. The same value is then
    // tried as an approval.
    parsed<DeviceCertificate>(value);
    if (const auto approval = parsed<ApprovalCertificate>(value)) {
        ApprovalDirectory directory(anchor());
        try {
            directory.add(*approval);
        } catch (const ApprovalRejected &) {
        }
    }
    return 0;
}
