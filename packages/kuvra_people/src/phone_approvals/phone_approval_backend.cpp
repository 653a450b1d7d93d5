/*
 * Serves the approval screens from this device: requests and change notices go over the link to
 * the Head, while signatures come from the device's approval key. Identity, role and company are
 * read from the enrolment in phone_ at each call. sign() and certify() both get their key through
 * signer(), which throws when there is none.
 */
#include "phone_approval_backend.h"

#include "sync/errors.h"

namespace kuvra {

PhoneApprovalBackend::PhoneApprovalBackend(ShellState phone, std::shared_ptr<ShellLink> link,
                                           std::shared_ptr<ApprovalKeyStore> keys)
    : phone_(std::move(phone)), link_(std::move(link)), keys_(std::move(keys))
{
}

QCoro::Task<nlohmann::json> PhoneApprovalBackend::call(QString method, nlohmann::json arguments)
{
    // The local copy keeps the link alive while the coroutine waits, even if this backend is
    // destroyed meanwhile.
    const std::shared_ptr<ShellLink> link = link_;
    co_return co_await link->call(std::move(method), std::move(arguments));
}

QCoro::Task<nlohmann::json> PhoneApprovalBackend::command(QString method, nlohmann::json arguments)
{
    const std::shared_ptr<ShellLink> link = link_;
    co_return co_await link->command(std::move(method), std::move(arguments));
}

TopicChanges PhoneApprovalBackend::changes()
{
    return link_->changesOf(QStringLiteral("approval"));
}

bool PhoneApprovalBackend::holdsApprovalKey() const
{
    return keys_ && phone_.enrolment().approval().has_value();
}

std::shared_ptr<DeviceSigner> PhoneApprovalBackend::signer(const QString &reason) const
{
    if (!holdsApprovalKey())
        throw StateError("This phone holds no approval key");
    // The callback ignores the bytes to be signed and returns the same prompt each time; it holds
    // its own copy of reason, so it may be called after this method returns.
    return keys_->signer(deviceId(), phone_.enrolment().approval()->key,
                         [reason](const QByteArray &) { return reason; });
}

QCoro::Task<SignedDecision> PhoneApprovalBackend::sign(ApprovalDecision decision, QString prompt)
{
    const std::shared_ptr<DeviceSigner> key = signer(prompt);
    const QString id = deviceId();
    co_return co_await decision.sign(*key, id);
}

QCoro::Task<ApprovalCertificate> PhoneApprovalBackend::certify(ApprovalCertificate certificate, QString prompt)
{
    const std::shared_ptr<DeviceSigner> key = signer(prompt);
    co_return co_await certificate.signedBy(*key);
}

QString PhoneApprovalBackend::me() const
{
    // The device's own certificate comes first, then the person on the approval certificate; a
    // device with neither answers with its device id.
    if (const auto &person = phone_.enrolment().certificate().person)
        return *person;
    if (phone_.enrolment().approval())
        return phone_.enrolment().approval()->person;
    return deviceId();
}

QString PhoneApprovalBackend::deviceId() const
{
    return phone_.enrolment().certificate().device;
}

QString PhoneApprovalBackend::companyId() const
{
    return phone_.enrolment().anchor().company;
}

bool PhoneApprovalBackend::canConfigure() const
{
    return phone_.enrolment().certificate().role == DeviceRole::owner;
}

const DeviceEnrolment &PhoneApprovalBackend::enrolment() const
{
    return phone_.enrolment();
}

ApprovalKeyStore *PhoneApprovalBackend::approvalKeys() const
{
    // Borrowed: the pointer is null without a key store, and the caller must not delete it.
    return keys_.get();
}

} // namespace kuvra
