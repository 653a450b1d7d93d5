/*
 * Writes an owner device's keys as text for a Head and builds the byte string signed to certify a
 * branch Head.
 */
#include "owner_keys_code.h"

#include "bytes.h"
#include "canonical_json.h"

namespace kuvra {

QString OwnerKeysCode::toString() const
{
    nlohmann::json json = {
        {"v", 1},
        {"t", "owner-keys"},
        {"device", device.toStdString()},
        {"key", bytes::toStdString(bytes::toBase64Url(key))},
    };
    if (approve)
        json["approve"] = bytes::toStdString(bytes::toBase64Url(*approve));
    return QString::fromStdString(canonicalJson(json));
}

QByteArray certifyHeadMessage(const DeviceCertificate &branchHead)
{
    // The fixed label keeps this signature distinct from one over the bare signing bytes.
    return "kuvra-sync-v1 certify head" + branchHead.signingBytes();
}

} // namespace kuvra
