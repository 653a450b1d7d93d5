/*
 * Reads, signs and verifies device certificates and keeps those that passed. Each certificate
 * names its issuer, and verifyChain follows a leaf-first list, checking each signature with the
 * next certificate's key and the last with the anchor's root key. CertificateDirectory stores
 * certificates singly by device and rebuilds chains by following issuer names, so a rebuilt chain
 * can combine certificates that arrived separately. add verifies before it stores; resolve adds,
 * rebuilds and verifies again, this time against the revoked devices.
 */
#include "certificate.h"

#include "bytes.h"
#include "canonical_json.h"
#include "crypto_util.h"
#include "errors.h"
#include "json_read.h"
#include "signing.h"

#include <array>

namespace kuvra {
namespace {

// Indexed by the numeric value of DeviceRole, in both directions, so the names must stay in the
// order of the enum; a new role needs its name at the matching place.
constexpr std::array<const char *, 5> roleNames = {"owner", "head", "admin", "staff", "member"};
// The issuer name that ends a chain. It shares one namespace with device ids, so knownChainOf
// stops at it before looking anything up.
const QString rootIssuer = QStringLiteral("root");
constexpr qsizetype longestChain = 4;

std::string stdText(const QString &value) { return value.toStdString(); }

// Adds the field's name to a decoding failure, which would otherwise not say which part of the
// certificate was bad.
QByteArray base64Field(const nlohmann::json &json, const char *key)
{
    try {
        return bytes::fromBase64Url(json::requireString(json, key));
    } catch (const FormatError &error) {
        throw FormatError(std::string("Certificate \"") + key + "\": " + error.message());
    }
}

std::optional<QString> optionalText(const nlohmann::json &json, const char *key)
{
    if (const auto value = json::optionalString(json, key))
        return QString::fromStdString(*value);
    return std::nullopt;
}

DeviceCertificate parse(const nlohmann::json &json)
{
    json::requireObject(json, "Certificate");
    // A missing or non-integer "v" gives an empty optional, which also differs from 1, so all
    // three cases end in the same error before any other field is read.
    const auto version = json.contains("v") ? json::asInt(json["v"]) : std::nullopt;
    if (version != 1)
        throw FormatError("Certificate version");

    DeviceCertificate certificate;
    certificate.company = QString::fromStdString(json::requireString(json, "company"));
    certificate.device = QString::fromStdString(json::requireString(json, "device"));
    const std::string role = json::requireString(json, "role");
    const auto parsedRole = roleFromName(QString::fromStdString(role));
    if (!parsedRole)
        throw FormatError("Unknown role \"" + role + "\"");
    certificate.role = *parsedRole;
    certificate.branch = optionalText(json, "branch");
    certificate.person = optionalText(json, "person");
    certificate.key = base64Field(json, "key");
    certificate.issuer = QString::fromStdString(json::requireString(json, "issuer"));
    certificate.issued = json::requireInt(json, "issued");
    // The signature may be absent, so an unsigned certificate can be read; signatureHolds is what
    // refuses it later.
    if (json::optionalString(json, "sig"))
        certificate.sig = base64Field(json, "sig");
    return certificate;
}

// Takes the certificate by value so that it lives in the coroutine frame across the wait. The
// signer is only referenced and must outlive the task. An earlier signature does not affect the
// result, since signingBytes leaves sig out.
QCoro::Task<DeviceCertificate> signCopy(DeviceCertificate certificate, DeviceSigner &signer)
{
    certificate.sig = co_await signer.sign(certificate.signingBytes());
    co_return certificate;
}

// The root certifies owners and heads, owners certify heads and admins, heads certify staff and
// members; the other roles certify nobody. So the leaf-first chain staff, head, owner passes when
// the root issued the owner.
bool mayCertify(const QString &issuingRole, DeviceRole role)
{
    if (issuingRole == rootIssuer)
        return role == DeviceRole::owner || role == DeviceRole::head;
    if (issuingRole == u"owner")
        return role == DeviceRole::head || role == DeviceRole::admin;
    if (issuingRole == u"head")
        return role == DeviceRole::staff || role == DeviceRole::member;
    return false;
}

// An empty name is refused for every role, so "no person" has just one form. A member must name a
// person, a head or staff device must not, and owners and admins may do either.
bool personFits(const DeviceCertificate &certificate)
{
    if (certificate.person && certificate.person->isEmpty())
        return false;
    switch (certificate.role) {
    case DeviceRole::member:
        return certificate.person.has_value();
    case DeviceRole::owner:
    case DeviceRole::admin:
        return true;
    case DeviceRole::head:
    case DeviceRole::staff:
        return !certificate.person.has_value();
    }
    return false;
}

bool signatureHolds(const DeviceCertificate &certificate, const QByteArray &issuerKey)
{
    if (!certificate.sig)
        return false;
    try {
        return verifyP256(issuerKey, certificate.signingBytes(), *certificate.sig);
    } catch (const ArgumentError &) {
        // A body outside canonical JSON (an issue time beyond 2^53) has no signable form, so no
        // issuer can have signed it.
        return false;
    }
}

[[noreturn]] void reject(const QString &message) { throw CertificateRejected(stdText(message)); }

} // namespace

QString roleName(DeviceRole role) { return QString::fromLatin1(roleNames[static_cast<size_t>(role)]); }

std::optional<DeviceRole> roleFromName(const QString &name)
{
    for (size_t i = 0; i < roleNames.size(); ++i) {
        if (name == QLatin1String(roleNames[i]))
            return static_cast<DeviceRole>(i);
    }
    return std::nullopt;
}

// The signed part: sig is left out because it is computed over these fields. The order written
// here does not matter, as canonicalJsonBytes sorts the keys, but adding, dropping or renaming a
// field changes the signed bytes and breaks existing signatures.
nlohmann::json DeviceCertificate::body() const
{
    nlohmann::json json = {
        {"v", 1},
        {"company", stdText(company)},
        {"device", stdText(device)},
        {"role", stdText(roleName(role))},
        {"branch", branch ? nlohmann::json(stdText(*branch)) : nlohmann::json(nullptr)},
        {"key", bytes::toStdString(bytes::toBase64Url(key))},
        {"issuer", stdText(issuer)},
        {"issued", issued},
    };
    if (person)
        json["person"] = stdText(*person);
    return json;
}

QByteArray DeviceCertificate::signingBytes() const { return canonicalJsonBytes(body()); }

nlohmann::json DeviceCertificate::toJson() const
{
    nlohmann::json json = body();
    if (sig)
        json["sig"] = bytes::toStdString(bytes::toBase64Url(*sig));
    return json;
}

DeviceCertificate DeviceCertificate::fromJson(const nlohmann::json &json)
{
    // A certificate arrives from a peer; every way it can be malformed is one kind of failure.
    try {
        return parse(json);
    } catch (const TypeError &error) {
        throw FormatError(error.message());
    }
}

QCoro::Task<DeviceCertificate> DeviceCertificate::signedBy(DeviceSigner &signer) const
{
    // The coroutine works on its own copy, so the caller's certificate may go at once.
    return signCopy(*this, signer);
}

// Walks from the leaf towards the root and throws at the first failed rule, so the leaf is
// returned only after every certificate has passed.
DeviceCertificate verifyChain(const CertificateChain &chain, const TrustAnchor &anchor,
                              const RevokedDevices &revoked)
{
    if (chain.isEmpty() || chain.size() > longestChain)
        reject("Chain length");
    QSet<QString> seen;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        const DeviceCertificate &certificate = chain[i];
        // Null for the last certificate, which must name the root as issuer and is checked with
        // the anchor's key.
        const DeviceCertificate *next = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
        const QString &device = certificate.device;

        if (certificate.company != anchor.company)
            reject("Another company");
        if (seen.contains(device))
            reject(device + " appears twice");
        seen.insert(device);
        if (revoked.contains(device))
            reject(device + " is revoked");
        if (!next && certificate.issuer != rootIssuer)
            reject("Chain does not reach the root");
        if (next && certificate.issuer != next->device)
            reject(device + " not issued by the next");
        if (!isValidP256Point(certificate.key))
            reject(device + " has an invalid key");
        // Ties this certificate to the key of its issuer; a matching issuer name alone proves
        // nothing.
        if (!signatureHolds(certificate, next ? next->key : anchor.root))
            reject("Bad signature on " + device);
        const QString issuingRole = next ? roleName(next->role) : rootIssuer;
        if (!mayCertify(issuingRole, certificate.role))
            reject(issuingRole + " may not certify " + roleName(certificate.role));
        // An issuer with a branch can certify only within it: under a head of branch "b1", a leaf
        // with "b2" or with no branch is refused. An issuer without a branch sets no limit. As
        // each link is checked, a branch carries down to the leaf.
        if (next && next->branch && certificate.branch != next->branch)
            reject(device + " outside its issuer branch");
        if (!personFits(certificate)) {
            const bool needs = certificate.role == DeviceRole::member;
            reject(device + ": a " + roleName(certificate.role) + (needs ? " needs" : " has no") + " person");
        }
    }
    return chain.first();
}

std::optional<QByteArray> MapKeyDirectory::publicKeyOf(const QString &deviceId) const
{
    const auto it = keys_.constFind(deviceId);
    return it == keys_.cend() ? std::nullopt : std::optional(*it);
}

// Entries passed in held are stored as given, without going through verifyChain.
CertificateDirectory::CertificateDirectory(TrustAnchor anchor, RevokedProvider revoked,
                                           QHash<QString, DeviceCertificate> held)
    : anchor_(std::move(anchor)), revoked_(std::move(revoked)), held_(std::move(held))
{
}

DeviceCertificate CertificateDirectory::add(const CertificateChain &chain)
{
    // Runs before the first insert, so a refused chain leaves the directory unchanged.
    const DeviceCertificate leaf = verifyChain(chain, anchor_);
    for (const DeviceCertificate &certificate : chain) {
        const auto it = held_.constFind(certificate.device);
        // The first key held for a device stays; a certificate with another key is skipped however
        // new it is. With the same key, a held issue time of 200 keeps out 100 but gives way to
        // 200 or 300. The returned leaf is the presented one, which may differ from the one held.
        if (it != held_.cend() && (it->issued > certificate.issued || it->key != certificate.key))
            continue;
        held_.insert(certificate.device, certificate);
    }
    return leaf;
}

CertificateChain CertificateDirectory::resolve(const CertificateChain &chain, const RevokedDevices &revoked)
{
    const DeviceCertificate leaf = add(chain);
    const auto known = knownChainOf(leaf.device);
    // A device named "root" ends its own walk at once; an empty chain binds no key either.
    if (!known || known->isEmpty() || known->first().key != leaf.key)
        reject(leaf.device + " is bound to another key");
    // The links may come from different add calls, so they are verified together as one chain.
    // This is also where revocation counts, since add ignores it.
    verifyChain(*known, anchor_, revoked);
    return *known;
}

// Collects certificates from the device up to the root, leaf first, and gives nothing if an issuer
// is not held.
std::optional<CertificateChain> CertificateDirectory::knownChainOf(const QString &deviceId) const
{
    CertificateChain chain;
    QString id = deviceId;
    while (id != rootIssuer) {
        const auto it = held_.constFind(id);
        // The length limit also ends the walk when issuers form a loop, such as A issued by B and
        // B by A: after four entries the result is empty.
        if (it == held_.cend() || chain.size() == longestChain)
            return std::nullopt;
        chain.append(*it);
        id = it->issuer;
    }
    return chain;
}

std::optional<DeviceCertificate> CertificateDirectory::certificateOf(const QString &deviceId) const
{
    // Asked anew on each lookup, so a new revocation applies without touching the held entries.
    // With no provider, nothing counts as revoked.
    const RevokedDevices revoked = revoked_ ? revoked_() : RevokedDevices();
    const auto chain = knownChainOf(deviceId);
    if (!chain || chain->isEmpty())
        return std::nullopt;
    // A revoked issuer hides the devices below it too: revoking a head withdraws the staff whose
    // held chain runs through it.
    for (const DeviceCertificate &certificate : *chain) {
        if (revoked.contains(certificate.device))
            return std::nullopt;
    }
    return chain->first();
}

std::optional<DeviceCertificate> CertificateDirectory::knownCertificateOf(const QString &deviceId) const
{
    const auto it = held_.constFind(deviceId);
    return it == held_.cend() ? std::nullopt : std::optional(*it);
}

// Reads just the held entry; neither the issuers nor the revoked provider are consulted, unlike in
// certificateOf.
std::optional<QByteArray> CertificateDirectory::publicKeyOf(const QString &deviceId) const
{
    const auto it = held_.constFind(deviceId);
    return it == held_.cend() ? std::nullopt : std::optional(it->key);
}

} // namespace kuvra
