#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kuvra {

class DeviceSigner;

// Wire form is the name; the order matters to nothing but is kept fixed.
enum class DeviceRole { owner, head, admin, staff, member };

QString roleName(DeviceRole role);
std::optional<DeviceRole> roleFromName(const QString &name);

// What every chain is checked against: the company and its 65-byte P-256 root key.
struct TrustAnchor {
    QString company;
    QByteArray root;

    bool operator==(const TrustAnchor &) const = default;
};

// A device's place in its company, signed by its issuer (another device or the root).
struct DeviceCertificate {
    QString company;
    QString device;
    DeviceRole role = DeviceRole::member;
    std::optional<QString> branch; // absent for company-wide devices
    std::optional<QString> person;
    QByteArray key;                // 65-byte uncompressed P-256 point
    QString issuer;                // the issuing device, or "root"
    std::int64_t issued = 0;       // milliseconds since the Unix epoch
    std::optional<QByteArray> sig; // raw 64-byte r‖s over signingBytes()

    // "branch" is always present (null without one); "person" only when there is one.
    nlohmann::json body() const;
    // Canonical JSON of the body, with no label in front.
    QByteArray signingBytes() const;
    nlohmann::json toJson() const;
    // FormatError "Certificate version" for a "v" other than 1; FormatError for any missing or
    // mistyped field, unknown role or bad base64. Never yields a partial certificate.
    static DeviceCertificate fromJson(const nlohmann::json &json);

    // A copy signed by signer over signingBytes().
    QCoro::Task<DeviceCertificate> signedBy(DeviceSigner &signer) const;

    bool operator==(const DeviceCertificate &) const = default;
};

using CertificateChain = QList<DeviceCertificate>; // leaf first
using RevokedDevices = QSet<QString>;

// Checks a leaf-first chain of one to four certificates up to the anchor's root key and returns
// the leaf; CertificateRejected otherwise.
DeviceCertificate verifyChain(const CertificateChain &chain, const TrustAnchor &anchor,
                              const RevokedDevices &revoked = {});

// The public key of a device, as the replica checks signatures.
class KeyDirectory {
public:
    virtual ~KeyDirectory() = default;
    virtual std::optional<QByteArray> publicKeyOf(const QString &deviceId) const = 0;
};

class MapKeyDirectory final : public KeyDirectory {
public:
    explicit MapKeyDirectory(QHash<QString, QByteArray> keys) : keys_(std::move(keys)) {}
    std::optional<QByteArray> publicKeyOf(const QString &deviceId) const override;

private:
    QHash<QString, QByteArray> keys_;
};

// The verified certificates known for a company's devices, one per device. Entries are only
// added or replaced; revocation takes effect at lookup time through the revoked-set provider.
class CertificateDirectory final : public KeyDirectory {
public:
    using RevokedProvider = std::function<RevokedDevices()>;

    explicit CertificateDirectory(TrustAnchor anchor, RevokedProvider revoked = {},
                                  QHash<QString, DeviceCertificate> held = {});

    const TrustAnchor &anchor() const { return anchor_; }

    // Verifies the chain (ignoring revocations) and keeps each certificate unless an older issue
    // or another key for the same device is already held. Returns the leaf.
    DeviceCertificate add(const CertificateChain &chain);
    // Adds the chain, then returns the directory's own chain for the leaf's device, verified
    // against revoked. CertificateRejected "<device> is bound to another key" when the held
    // chain does not end in the presented leaf's key.
    CertificateChain resolve(const CertificateChain &chain, const RevokedDevices &revoked);

    std::optional<CertificateChain> knownChainOf(const QString &deviceId) const;
    // The held certificate when no device of its known chain is revoked.
    std::optional<DeviceCertificate> certificateOf(const QString &deviceId) const;
    std::optional<DeviceCertificate> knownCertificateOf(const QString &deviceId) const;
    std::optional<QByteArray> publicKeyOf(const QString &deviceId) const override;

private:
    TrustAnchor anchor_;
    RevokedProvider revoked_;
    QHash<QString, DeviceCertificate> held_;
};

} // namespace kuvra
