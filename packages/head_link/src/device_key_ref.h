#pragma once

#include "sync/errors.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <variant>

class QDebug;

namespace kuvra {

// A software P-256 device key, reopened from its 32-byte private scalar.
struct SoftwareKeyRef {
    QByteArray scalar;

    nlohmann::ordered_json toJson() const;
    bool operator==(const SoftwareKeyRef &) const = default;
};

// A key held by the key plug-in under its alias ("device." and the device id).
struct PlatformKeyRef {
    QString alias;

    nlohmann::ordered_json toJson() const;
    bool operator==(const PlatformKeyRef &) const = default;
};

// A key on a PKCS#11 token. Never made here; read and written back as it was.
struct Pkcs11KeyRef {
    QString label;

    nlohmann::ordered_json toJson() const;
    bool operator==(const Pkcs11KeyRef &) const = default;
};

// How to reopen a device's key: one of the three kinds above.
class DeviceKeyRef {
public:
    DeviceKeyRef(SoftwareKeyRef ref) : ref_(std::move(ref)) {}
    DeviceKeyRef(PlatformKeyRef ref) : ref_(std::move(ref)) {}
    DeviceKeyRef(Pkcs11KeyRef ref) : ref_(std::move(ref)) {}

    // The kind's reference, or null when this is another kind.
    template<typename Kind>
    const Kind *as() const { return std::get_if<Kind>(&ref_); }

    nlohmann::ordered_json toJson() const;
    // Dispatches on "kind"; FormatError "Not a device key" for any other kind, TypeError when
    // the kind's own field is missing or not a text.
    static DeviceKeyRef fromJson(const nlohmann::json &json);

    bool operator==(const DeviceKeyRef &) const = default;

private:
    std::variant<SoftwareKeyRef, PlatformKeyRef, Pkcs11KeyRef> ref_;
};

// The rejected "kind" travels with the error, so a caller can tell what was stored.
class NotADeviceKey final : public FormatError {
public:
    explicit NotADeviceKey(nlohmann::json kind);
    const nlohmann::json &kind() const noexcept { return kind_; }

private:
    nlohmann::json kind_;
};

// Never shows a scalar.
QDebug operator<<(QDebug debug, const DeviceKeyRef &ref);

} // namespace kuvra
