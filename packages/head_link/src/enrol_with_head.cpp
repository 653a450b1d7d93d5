/*
 * Turns an enrolment code into the state a device keeps: it makes or opens the device key,
 * connects to an address in the code, enrols there and checks the certificate that comes back.
 * enrolPhone picks the owner or member path by the code's role. Those paths and
 * PreparedOwner::enrol go through enrolWithHead, which tries the addresses and hands the first
 * open channel to enrolOver; enrolAsMemberOver already has a channel and calls enrolOver itself.
 * The key must exist before enrolling starts, because its signer takes part in it.
 */
#include "enrol_with_head.h"

#include "head_link/prepared_owner.h"

#include "sync/signing.h"
#include "sync/socket_channel.h"
#include "sync/uuid.h"

#include <QRegularExpression>

#include <exception>

namespace kuvra {
namespace {

// Closes a channel that failed before it was handed on, then passes the failure on.
QCoro::Task<void> closeAndRethrow(FrameChannel &channel, std::exception_ptr failure)
{
    // If closing itself throws, that error reaches the caller instead of the original one. Either
    // way awaiting this never completes normally, and the callers rely on that.
    auto closing = channel.close();
    co_await closing;
    std::rethrow_exception(failure);
}

constexpr int defaultSessionPort = 7474;

// The host to keep for one code address: the session port replaces the enrolment address's
// own port, and is left out when it is the default.
QString keptHost(const QString &host, int sessionPort)
{
    if (sessionPort == defaultSessionPort)
        return host;
    const QString port = QString::number(sessionPort);
    if (host.contains(u':'))
        return u'[' + host + QStringLiteral("]:") + port;
    return host + u':' + port;
}

// Keeps the order of the code's addresses. One address that cannot be split fails the whole list
// with AddressFormatError, even when the open channel came from another address.
QStringList hostsToKeep(const EnrolmentQr &code)
{
    QStringList hosts;
    for (const QString &address : code.addrs())
        hosts.append(keptHost(splitAddress(address).host, code.sessionPort()));
    return hosts;
}

// The matching role is not enough: an owner certificate with a branch, or a member certificate
// without a person, is refused too. An admin certificate needs nothing beyond its role.
bool fitsRole(const DeviceCertificate &issued, DeviceRole role)
{
    if (issued.role != role)
        return false;
    switch (issued.role) {
    case DeviceRole::staff:
    case DeviceRole::head:
        return issued.branch.has_value();
    case DeviceRole::owner:
        return !issued.branch.has_value();
    case DeviceRole::member:
        return issued.person.has_value();
    case DeviceRole::admin:
        return true;
    }
    // Reached only by a role value outside the cases above, which is refused.
    return false;
}

// The UUID makes a new id on each call, so a repeated enrolment gets its own device id and key
// name.
QString newDeviceId(const char *prefix)
{
    return QString::fromLatin1(prefix) + uuidV4();
}

} // namespace

HostAndPort splitAddress(const QString &address)
{
    // A sign is let through, so "+80" reads as 80, while "80a" or an empty port fails here. "-1"
    // passes the pattern and is refused by the range check.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    // The last colon is the one that counts, as an IPv6 host has others: "[::1]:7474" gives port
    // 7474 and, once the brackets are off, host "::1".
    const qsizetype colon = address.lastIndexOf(u':');
    if (colon < 0)
        throw AddressFormatError(address);
    const QString portText = address.mid(colon + 1);
    if (!integer.match(portText).hasMatch())
        throw AddressFormatError(address);
    // Turns false when the digits do not fit 64 bits, which the pattern cannot tell.
    bool ok = false;
    const qlonglong port = portText.toLongLong(&ok);
    // A port that does not fit a TCP port would otherwise wrap round to another one.
    if (!ok || port < 0 || port > 65535)
        throw AddressFormatError(address);
    QString host = address.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return {host, quint16(port)};
}

QCoro::Task<EnrolledDevice> enrolOver(std::unique_ptr<FrameChannel> channel, EnrolmentQr code,
                                      std::shared_ptr<DeviceSigner> signer, QString label,
                                      DeviceRole role, std::optional<QByteArray> approvalKey,
                                      EnrolmentOptions options)
{
    QStringList hosts;
    // co_await is not allowed inside a catch block, so the failure is held here and the channel is
    // closed after the try. The hosts are worked out first so that a bad address fails before the
    // Head is asked to issue anything.
    std::exception_ptr failure;
    try {
        hosts = hostsToKeep(code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The channel is this function's to close, whatever goes wrong first.
        auto closing = closeAndRethrow(*channel, failure);
        co_await closing;
    }
    // From here enrolDevice owns the channel, and this function can no longer close it.
    auto enrolling = enrolDevice(std::move(channel), std::move(approvalKey), std::move(signer),
                                 std::move(label), code, options);
    const Enrolment enrolment = co_await enrolling;
    // The device's own certificate is the first of the chain. It has already been issued when the
    // role is checked, so a mismatch drops the whole result and the caller gets only the error.
    const DeviceCertificate &issued = enrolment.chain.first();
    if (!fitsRole(issued, role))
        throw EnrolmentRejected(("The code enrols a " + roleName(issued.role)).toStdString());
    std::optional<QString> companyName;
    std::optional<QString> branchName;
    if (enrolment.names) {
        companyName = enrolment.names->company;
        branchName = enrolment.names->branch;
    }
    co_return EnrolledDevice{DeviceEnrolment(enrolment.chain, enrolment.anchor, enrolment.secret, hosts,
                                             enrolment.relay, enrolment.approval, companyName, branchName),
                             enrolment.tokens};
}

QCoro::Task<DeviceEnrolment> enrolWithHead(QString code, std::shared_ptr<DeviceSigner> signer,
                                           DeviceRole role, std::optional<QByteArray> approvalKey,
                                           QString label, EnrolmentOptions options)
{
    const EnrolmentQr parsed = EnrolmentQr::parse(code.trimmed());
    std::exception_ptr lastFailure;
    for (const QString &address : parsed.addrs()) {
        const HostAndPort target = splitAddress(address);
        std::unique_ptr<SocketFrameChannel> channel;
        // Only a SocketError while connecting moves on to the next address. Any other error, or a
        // failure once the channel is open, ends the enrolment, so a refusal by the Head is not
        // retried elsewhere.
        try {
            auto connecting = SocketFrameChannel::connect(target.host, target.port, enrolConnectLimit,
                                                          *options.clock);
            channel = co_await connecting;
        } catch (const SocketError &) {
            lastFailure = std::current_exception();
            continue;
        }
        auto enrolling = enrolOver(std::move(channel), parsed, signer, label, role, approvalKey, options);
        const EnrolledDevice enrolled = co_await enrolling;
        co_return DeviceEnrolment(enrolled.enrolment);
    }
    // Each pass of the loop that gets this far has stored a failure, so an empty lastFailure means
    // the code listed no address.
    if (lastFailure)
        std::rethrow_exception(lastFailure);
    throw SocketError("The code names no address");
}

QCoro::Task<ShellState> enrolPhone(QString code, std::shared_ptr<ApprovalKeyStore> approvals,
                                   std::shared_ptr<DeviceKeyring> keys, QString label,
                                   EnrolmentOptions options)
{
    // The role is read before any key is made, so a code for another role fails without creating
    // one. The text is passed on as it came and enrolWithHead parses it again.
    const DeviceRole role = EnrolmentQr::parse(code.trimmed()).role();
    if (role == DeviceRole::owner) {
        auto enrolling = enrolAsOwner(std::move(code), std::move(approvals), std::move(keys),
                                      std::move(label), options);
        co_return co_await enrolling;
    }
    if (role == DeviceRole::member) {
        auto enrolling = enrolAsMember(std::move(code), std::move(keys), options);
        co_return co_await enrolling;
    }
    throw FormatError(("A code for a " + roleName(role)).toStdString());
}

QCoro::Task<ShellState> enrolAsOwner(QString code, std::shared_ptr<ApprovalKeyStore> approvals,
                                     std::shared_ptr<DeviceKeyring> keys, QString label,
                                     EnrolmentOptions options)
{
    const QString device = newDeviceId("owner-");
    auto creating = keys->create(device);
    const DeviceKeyPair pair = co_await creating;
    // Stays empty when there is no store, and also when the store answers that it has no key; the
    // owner is then enrolled without an approval key.
    std::optional<QByteArray> approvalKey;
    if (approvals) {
        auto creatingApproval = approvals->create(device);
        approvalKey = co_await creatingApproval;
    }
    auto enrolling = enrolWithHead(std::move(code), pair.signer, DeviceRole::owner,
                                   std::move(approvalKey), std::move(label), options);
    const DeviceEnrolment enrolment = co_await enrolling;
    co_return ShellState(pair.ref, keys, enrolment);
}

QCoro::Task<ShellState> enrolAsMember(QString code, std::shared_ptr<DeviceKeyring> keys,
                                      EnrolmentOptions options)
{
    const QString device = newDeviceId("phone-");
    auto creating = keys->create(device);
    const DeviceKeyPair pair = co_await creating;
    auto enrolling = enrolWithHead(std::move(code), pair.signer, DeviceRole::member, std::nullopt,
                                   QString(), options);
    const DeviceEnrolment enrolment = co_await enrolling;
    co_return ShellState(pair.ref, keys, enrolment);
}

QCoro::Task<ShellState> enrolAsMemberOver(std::unique_ptr<FrameChannel> channel, EnrolmentQr code,
                                          std::shared_ptr<DeviceKeyring> keys, QString label,
                                          EnrolmentOptions options)
{
    const QString device = newDeviceId("phone-");
    // Optional so that it can be assigned inside the try and read after it. Past the failure check
    // it holds a value, because closeAndRethrow always throws.
    std::optional<DeviceKeyPair> pair;
    std::exception_ptr failure;
    try {
        auto creating = keys->create(device);
        pair = co_await creating;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing else will close the carried-on channel.
        auto closing = closeAndRethrow(*channel, failure);
        co_await closing;
    }
    auto enrolling = enrolOver(std::move(channel), std::move(code), pair->signer, std::move(label),
                               DeviceRole::member, std::nullopt, options);
    const EnrolledDevice enrolled = co_await enrolling;
    co_return ShellState(pair->ref, keys, enrolled.enrolment, enrolled.tokens);
}

QCoro::Task<ShellState> PreparedOwner::enrol(QString code, std::shared_ptr<DeviceKeyring> keys,
                                             QString label, EnrolmentOptions options) const
{
    // The coroutine may outlive this owner record: it works on copies.
    const std::shared_ptr<DeviceSigner> signer = keys->open(device, keyRef, key);
    const DeviceKeyRef ref = keyRef;
    const std::optional<QByteArray> approvalKey = approve;
    // No key is created on this path: the signer was opened from the recorded reference, and the
    // approval key is the recorded one, if there is one.
    auto enrolling = enrolWithHead(std::move(code), signer, DeviceRole::owner, approvalKey,
                                   std::move(label), options);
    const DeviceEnrolment enrolment = co_await enrolling;
    co_return ShellState(ref, keys, enrolment);
}

} // namespace kuvra
