/*
 * Prefixes canonical JSON with a decision's label through one shared helper, so the same body
 * never gives the same bytes for both decisions.
 */
#include "update_signing.h"

#include "sync/canonical_json.h"

namespace kuvra {
namespace {

QByteArray labelled(const char *label, const nlohmann::json &body)
{
    return QByteArray(label) + canonicalJsonBytes(body);
}

} // namespace

QByteArray approvalSigningBytes(const nlohmann::json &body) { return labelled("kuvra-update-v1 approve", body); }

QByteArray automaticSigningBytes(const nlohmann::json &body) { return labelled("kuvra-update-v1 automatic", body); }

} // namespace kuvra
