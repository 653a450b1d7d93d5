/*
 * Writes each kind of device key reference as a small JSON object tagged with "kind", and reads it
 * back by that tag. DeviceKeyRef holds one kind in a variant, and its toJson passes on to the kind
 * it holds. A new kind needs its own toJson, a branch in fromJson and one in the debug operator,
 * which otherwise prints nothing for it.
 */
#include "device_key_ref.h"

#include "sync/bytes.h"
#include "sync/json_read.h"

#include <QDebug>

namespace kuvra {

nlohmann::ordered_json SoftwareKeyRef::toJson() const
{
    // Each inner pair starts with a text, so nlohmann reads the braces as an object and not as an
    // array. The scalar is only encoded, so this JSON is as sensitive as the key.
    return {{"kind", "software"}, {"scalar", bytes::toStdString(bytes::toBase64(scalar))}};
}

nlohmann::ordered_json PlatformKeyRef::toJson() const
{
    return {{"kind", "platform"}, {"alias", alias.toStdString()}};
}

nlohmann::ordered_json Pkcs11KeyRef::toJson() const
{
    return {{"kind", "pkcs11"}, {"label", label.toStdString()}};
}

nlohmann::ordered_json DeviceKeyRef::toJson() const
{
    return std::visit([](const auto &ref) { return ref.toJson(); }, ref_);
}

DeviceKeyRef DeviceKeyRef::fromJson(const nlohmann::json &json)
{
    json::requireObject(json, "keyRef");
    // A missing "kind" becomes null, matches none of the names below and travels in the
    // NotADeviceKey error, as does one that is not a text.
    const nlohmann::json kind = json.value("kind", nlohmann::json());
    if (kind == "software")
        return SoftwareKeyRef{bytes::fromBase64(json::requireString(json, "scalar"))};
    if (kind == "platform")
        return PlatformKeyRef{QString::fromStdString(json::requireString(json, "alias"))};
    if (kind == "pkcs11")
        return Pkcs11KeyRef{QString::fromStdString(json::requireString(json, "label"))};
    throw NotADeviceKey(kind);
}

NotADeviceKey::NotADeviceKey(nlohmann::json kind)
    : FormatError("Not a device key"), kind_(std::move(kind))
{
}

QDebug operator<<(QDebug debug, const DeviceKeyRef &ref)
{
    const QDebugStateSaver saver(debug);
    debug.nospace();
    if (ref.as<SoftwareKeyRef>())
        debug << "SoftwareKeyRef(<scalar withheld>)";
    else if (const auto *platform = ref.as<PlatformKeyRef>())
        debug << "PlatformKeyRef(" << platform->alias << ')';
    else if (const auto *pkcs11 = ref.as<Pkcs11KeyRef>())
        debug << "Pkcs11KeyRef(" << pkcs11->label << ')';
    return debug;
}

} // namespace kuvra
