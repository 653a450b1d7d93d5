/*
 * Turns approval certificates into JSON and back, signs and verifies them, and keeps the accepted
 * ones by device. The signature covers body(), which signing, checking and toJson() share, so a
 * change to its form invalidates signatures already given. ApprovalDirectory checks a signature
 * once, in add(), which needs the issuer to be held already; each lookup then follows the issuers
 * to the root again, so a revocation takes effect without touching what is held.
 */
#include "approval_certificate.h"

#include "bytes.h"
#include "canonical_json.h"
#include "crypto_util.h"
#include "json_read.h"
#include "signing.h"

namespace kuvra {
namespace {

const QString rootIssuer = QStringLiteral("root");
// The held certificate and up to eight certifying approvers above it.
constexpr int longestWalk = 9;

std::string stdText(const QString &value) { return value.toStdString(); }

QByteArray base64Field(const nlohmann::json &json, const char *key)
{
    // Names the field in the error, so that a bad "key" can be told from a bad "sig".
    try {
        return bytes::fromBase64Url(json::requireString(json, key));
    } catch (const FormatError &error) {
        throw FormatError(std::string("Approval certificate \"") + key + "\": " + error.message());
    }
}

ApprovalCertificate parse(const nlohmann::json &json)
{
    json::requireObject(json, "Approval certificate");
    // A missing "v" becomes nullopt, which is unequal to 1 and so refused as well.
    const auto version = json.contains("v") ? json::asInt(json["v"]) : std::nullopt;
    if (version != 1)
        throw FormatError("Approval certificate version");

    ApprovalCertificate certificate;
    certificate.company = QString::fromStdString(json::requireString(json, "company"));
    certificate.person = QString::fromStdString(json::requireString(json, "person"));
    certificate.device = QString::fromStdString(json::requireString(json, "device"));
    certificate.name = QString::fromStdString(json::requireString(json, "name"));
    for (const nlohmann::json &role : json::requireArrayField(json, "roles")) {
        if (!role.is_string())
            throw FormatError("Approval certificate \"roles\" holds a " + json::kindName(role));
        certificate.roles.append(QString::fromStdString(role.get<std::string>()));
    }
    certificate.key = base64Field(json, "key");
    certificate.issuer = QString::fromStdString(json::requireString(json, "issuer"));
    certificate.issued = json::requireInt(json, "issued");
    // body() always writes this field, so a certificate that left it out is verified as if it said
    // false.
    certificate.certify = json::optionalBool(json, "certify").value_or(false);
    // An unsigned certificate can be read; add() is what refuses it.
    if (json::optionalString(json, "sig"))
        certificate.sig = base64Field(json, "sig");
    return certificate;
}

// Takes the certificate by value, so the coroutine owns its copy and the caller's object may go
// while the signer works. The signer is only referenced and must outlive the task.
QCoro::Task<ApprovalCertificate> signCopy(ApprovalCertificate certificate, DeviceSigner &signer)
{
    certificate.sig = co_await signer.sign(certificate.signingBytes());
    co_return certificate;
}

bool signatureHolds(const ApprovalCertificate &certificate, const QByteArray &issuerKey)
{
    if (!certificate.sig)
        return false;
    try {
        return verifyP256(issuerKey, certificate.signingBytes(), *certificate.sig);
    } catch (const ArgumentError &) {
        return false; // no canonical form, so nothing can have signed it
    }
}

[[noreturn]] void reject(const QString &message) { throw ApprovalRejected(stdText(message)); }

} // namespace

// Leaves out sig, which can't cover itself; toJson() adds it.
nlohmann::json ApprovalCertificate::body() const
{
    nlohmann::json roleList = nlohmann::json::array();
    for (const QString &role : roles)
        roleList.push_back(stdText(role));
    return {
        {"v", 1},
        {"company", stdText(company)},
        {"person", stdText(person)},
        {"device", stdText(device)},
        {"name", stdText(name)},
        {"roles", roleList},
        {"key", bytes::toStdString(bytes::toBase64Url(key))},
        {"issuer", stdText(issuer)},
        {"issued", issued},
        {"certify", certify},
    };
}

QByteArray ApprovalCertificate::signingBytes() const
{
    return QByteArray("kuvra-sync-v1 approval") + canonicalJsonBytes(body());
}

nlohmann::json ApprovalCertificate::toJson() const
{
    nlohmann::json json = body();
    if (sig)
        json["sig"] = bytes::toStdString(bytes::toBase64Url(*sig));
    return json;
}

ApprovalCertificate ApprovalCertificate::fromJson(const nlohmann::json &json)
{
    try {
        return parse(json);
    } catch (const TypeError &error) {
        throw FormatError(error.message());
    }
}

QCoro::Task<ApprovalCertificate> ApprovalCertificate::signedBy(DeviceSigner &signer) const
{
    return signCopy(*this, signer);
}

ApprovalDirectory::ApprovalDirectory(TrustAnchor anchor, CertificateDirectory::RevokedProvider revoked)
    : anchor_(std::move(anchor)), revoked_(std::move(revoked))
{
}

void ApprovalDirectory::add(const ApprovalCertificate &certificate)
{
    if (certificate.company != anchor_.company)
        reject("Another company");
    if (!isValidP256Point(certificate.key))
        reject("Not a P-256 key");
    if (certificate.issuer == certificate.device)
        reject("A key can't certify itself");
    QByteArray signingKey = anchor_.root;
    if (certificate.issuer != rootIssuer) {
        // Looks the issuer up through operator[], so one that is revoked or no longer reaches the
        // root counts as unknown. Approvers must therefore be added from the root downwards.
        const auto issuer = (*this)[certificate.issuer];
        if (!issuer || !issuer->certify)
            reject(certificate.issuer + " may not certify approvers");
        signingKey = issuer->key;
    }
    if (!signatureHolds(certificate, signingKey))
        reject("The signature does not verify");
    held_.insert(certificate.device, certificate);
}

std::optional<ApprovalCertificate> ApprovalDirectory::operator[](const QString &deviceId) const
{
    // The revoked devices are fetched once per lookup; without a provider the set is empty.
    const RevokedDevices revoked = revoked_ ? revoked_() : RevokedDevices();
    auto current = held_.constFind(deviceId);
    // walked counts certificates, the held one included: a ninth issued by the root still
    // succeeds, while a ninth issued by another approver ends the lookup. Replacing certificates
    // can leave two approvers as each other's issuer, and the limit ends that loop too.
    for (int walked = 1; current != held_.cend(); ++walked) {
        if (revoked.contains(current->device))
            return std::nullopt;
        // Returns the certificate asked for, not the one the walk has reached.
        if (current->issuer == rootIssuer)
            return *held_.constFind(deviceId);
        if (walked == longestWalk)
            return std::nullopt;
        current = held_.constFind(current->issuer);
    }
    return std::nullopt;
}

} // namespace kuvra
