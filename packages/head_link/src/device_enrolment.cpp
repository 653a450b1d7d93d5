/*
 * Builds a device's enrolment, makes changed copies of it and carries it to and from JSON.
 * fromJson reads each field through a small helper and hands the parts to the constructor, which
 * insists on a chain that is not empty; toJson writes the same keys back. Required fields throw
 * when absent, while optional ones read as none. The JSON carries the company secret in readable
 * form, whereas the debug output leaves it out.
 */
#include "device_enrolment.h"

#include "sync/bytes.h"
#include "sync/errors.h"
#include "sync/json_read.h"

#include <QDebug>

namespace kuvra {
namespace {

std::string text(const QString &value) { return value.toStdString(); }
QString qtext(const std::string &value) { return QString::fromStdString(value); }

// Keeps the stored order, which matters because certificate() takes the first element as the
// device's own.
CertificateChain readChain(const nlohmann::json &json)
{
    CertificateChain chain;
    for (const nlohmann::json &element : json::requireArrayField(json, "chain"))
        chain.append(DeviceCertificate::fromJson(json::requireObject(element, "chain certificate")));
    // Checked here as well as in the constructor, so that bad stored data is reported as a
    // FormatError and not as the ArgumentError meant for calling code.
    if (chain.isEmpty())
        throw FormatError("An enrolment holds at least its own certificate");
    return chain;
}

QStringList readHosts(const nlohmann::json &json)
{
    QStringList hosts;
    for (const nlohmann::json &host : json::requireArrayField(json, "hosts")) {
        // One element of another type fails the whole list; it is not skipped.
        if (!host.is_string())
            throw TypeError("Expected a text in hosts, got " + json::kindName(host));
        hosts.append(qtext(host.get<std::string>()));
    }
    return hosts;
}

// A relay that is absent or not a text counts as none, but a text that does not parse is an error,
// so a damaged address does not quietly turn the relay off.
std::optional<QUrl> readRelay(const nlohmann::json &json)
{
    const auto found = json.find("relay");
    if (found == json.end() || !found->is_string())
        return std::nullopt;
    // StrictMode keeps QUrl from repairing a malformed address, as its default tolerant mode
    // would.
    const QUrl relay(qtext(found->get<std::string>()), QUrl::StrictMode);
    if (!relay.isValid())
        throw FormatError("Not a relay address");
    return relay;
}

std::optional<ApprovalCertificate> readApproval(const nlohmann::json &json)
{
    const auto found = json.find("approval");
    if (found == json.end() || !found->is_object())
        return std::nullopt;
    return ApprovalCertificate::fromJson(*found);
}

std::optional<QString> readOptionalText(const nlohmann::json &json, std::string_view key)
{
    if (const auto value = json::optionalString(json, key))
        return qtext(*value);
    return std::nullopt;
}

} // namespace

DeviceEnrolment::DeviceEnrolment(CertificateChain chain, TrustAnchor anchor, CompanySecret secret,
                                 QStringList hosts, std::optional<QUrl> relay,
                                 std::optional<ApprovalCertificate> approval,
                                 std::optional<QString> companyName, std::optional<QString> branchName)
    : chain_(std::move(chain)),
      anchor_(std::move(anchor)),
      secret_(std::move(secret)),
      hosts_(std::move(hosts)),
      relay_(std::move(relay)),
      approval_(std::move(approval)),
      companyName_(std::move(companyName)),
      branchName_(std::move(branchName))
{
    // Tests the member, because the parameter has already been moved from.
    if (chain_.isEmpty())
        throw ArgumentError("An enrolment holds at least its own certificate", "chain");
}

// Builds a fresh directory from copies on each call, so adding to the result does not change this
// enrolment. The constructor checks only that the chain is not empty, so a chain that does not
// verify first comes to light here.
CertificateDirectory DeviceEnrolment::directory(CertificateDirectory::RevokedProvider revoked) const
{
    CertificateDirectory directory(anchor_, std::move(revoked));
    directory.add(chain_);
    return directory;
}

// Copies everything, then overwrites one member. The constructor's check is not run again and need
// not be, since the chain stays as it was; the other with* methods work the same way.
DeviceEnrolment DeviceEnrolment::withSecret(CompanySecret secret) const
{
    DeviceEnrolment copy = *this;
    copy.secret_ = std::move(secret);
    return copy;
}

DeviceEnrolment DeviceEnrolment::withApproval(ApprovalCertificate approval) const
{
    DeviceEnrolment copy = *this;
    copy.approval_ = std::move(approval);
    return copy;
}

// Passing no value removes the relay, which withApproval cannot do for the approval.
DeviceEnrolment DeviceEnrolment::withRelay(std::optional<QUrl> relay) const
{
    DeviceEnrolment copy = *this;
    copy.relay_ = std::move(relay);
    return copy;
}

// Replaces the whole list; nothing is merged with the hosts already known.
DeviceEnrolment DeviceEnrolment::withHosts(QStringList hosts) const
{
    DeviceEnrolment copy = *this;
    copy.hosts_ = std::move(hosts);
    return copy;
}

// ordered_json keeps keys in the order they are first assigned, so moving an assignment below
// changes the stored order.
nlohmann::ordered_json DeviceEnrolment::toJson() const
{
    nlohmann::ordered_json chain = nlohmann::ordered_json::array();
    for (const DeviceCertificate &certificate : chain_)
        chain.push_back(nlohmann::ordered_json(certificate.toJson()));
    // Starts as an array so that an empty list is written as [], the type readHosts requires, and
    // not as null.
    nlohmann::ordered_json hosts = nlohmann::ordered_json::array();
    for (const QString &host : hosts_)
        hosts.push_back(text(host));

    nlohmann::ordered_json json;
    json["chain"] = std::move(chain);
    json["company"] = text(anchor_.company);
    json["root"] = bytes::toBase64UrlText(anchor_.root);
    // This is the secret itself, merely encoded, so the result must not reach a log.
    json["secret"] = bytes::toBase64UrlText(secret_.secret());
    // Generation 0 is left out, and fromJson reads a missing "secretGen" as 0, so the value
    // survives a round trip.
    if (secret_.generation() > 0)
        json["secretGen"] = secret_.generation();
    json["hosts"] = std::move(hosts);
    // Fully encoded so that the strict parse in readRelay accepts it again.
    if (relay_)
        json["relay"] = text(relay_->toString(QUrl::FullyEncoded));
    if (approval_)
        json["approval"] = nlohmann::ordered_json(approval_->toJson());
    if (companyName_)
        json["company_name"] = text(*companyName_);
    if (branchName_)
        json["branch_name"] = text(*branchName_);
    return json;
}

DeviceEnrolment DeviceEnrolment::fromJson(const nlohmann::json &json)
{
    json::requireObject(json, "enrolment");
    CertificateChain chain = readChain(json);
    TrustAnchor anchor{qtext(json::requireString(json, "company")),
                       bytes::fromBase64Url(json::requireString(json, "root"))};
    CompanySecret secret(bytes::fromBase64Url(json::requireString(json, "secret")),
                         json::optionalInt(json, "secretGen").value_or(0));
    // C++ leaves the order of these reads open, so when several of these fields are bad, which
    // error surfaces is not fixed. The chain, company, root and secret above are read first, in
    // that sequence.
    return DeviceEnrolment(std::move(chain), std::move(anchor), std::move(secret), readHosts(json),
                           readRelay(json), readApproval(json), readOptionalText(json, "company_name"),
                           readOptionalText(json, "branch_name"));
}

QDebug operator<<(QDebug debug, const DeviceEnrolment &enrolment)
{
    // Restores the caller's spacing settings on return, since nospace() changes them.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "DeviceEnrolment(" << enrolment.certificate().device << " of "
                    << enrolment.anchor().company << ", secret generation "
                    << enrolment.secret().generation() << ", hosts " << enrolment.hosts();
    // RemoveUserInfo keeps a user name or password in the relay address out of the output.
    if (enrolment.relay())
        debug << ", relay " << enrolment.relay()->toDisplayString(QUrl::RemoveUserInfo);
    if (enrolment.approval())
        debug << ", approver";
    debug << ')';
    return debug;
}

} // namespace kuvra
