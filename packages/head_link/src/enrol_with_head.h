#pragma once

#include "head_link/device_enrolment.h"
#include "head_link/device_keys.h"
#include "head_link/device_state.h"

#include "sync/certificate.h"
#include "sync/enrolment.h"
#include "sync/enrolment_qr.h"
#include "sync/errors.h"
#include "sync/frame_channel.h"
#include "sync/relay_token.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace kuvra {

class DeviceSigner;

// An enrolment address that is not "host:port" with a port from 0 to 65535; address() is the
// text as given.
class AddressFormatError : public FormatError {
public:
    explicit AddressFormatError(QString address)
        : FormatError("Not host:port"), address_(std::move(address)) {}

    const QString &address() const { return address_; }

private:
    QString address_;
};

struct HostAndPort {
    QString host;
    quint16 port = 0;
    bool operator==(const HostAndPort &) const = default;
};

// How long each of the code's addresses gets to accept the connection.
inline constexpr std::chrono::seconds enrolConnectLimit{5};

// Splits at the last ":"; "[v6]:port" loses its brackets. AddressFormatError otherwise.
HostAndPort splitAddress(const QString &address);

// What enrolling over a channel gives: the device's enrolment and the relay tokens the Head
// issued with it.
struct EnrolledDevice {
    DeviceEnrolment enrolment;
    QList<RelayToken> tokens;
};

// Enrols over the first of the code's addresses that accepts a connection. The code's format
// errors and AddressFormatError come first; the last connection failure (SocketError, or
// "The code names no address" when it lists none) when none connects; EnrolmentRejected when
// the Head refuses or issues another certificate than the role asks for. The relay tokens
// issued with the enrolment are not kept.
QCoro::Task<DeviceEnrolment> enrolWithHead(QString code, std::shared_ptr<DeviceSigner> signer,
                                           DeviceRole role,
                                           std::optional<QByteArray> approvalKey = std::nullopt,
                                           QString label = {}, EnrolmentOptions options = {});

// Enrols over channel (a connection to the Head, or the relay channel a short-code join carried
// on) and checks that the certificate issued is one of role: the same role, a branch for a staff
// device or a Head, none for an owner, a person for a member.
QCoro::Task<EnrolledDevice> enrolOver(std::unique_ptr<FrameChannel> channel, EnrolmentQr code,
                                      std::shared_ptr<DeviceSigner> signer, QString label,
                                      DeviceRole role,
                                      std::optional<QByteArray> approvalKey = std::nullopt,
                                      EnrolmentOptions options = {});

// A phone or laptop enrolling as a person: an owner code enrols an owner, a member code a
// member; FormatError "A code for a <role>" for any other.
QCoro::Task<ShellState> enrolPhone(QString code, std::shared_ptr<ApprovalKeyStore> approvals,
                                   std::shared_ptr<DeviceKeyring> keys, QString label,
                                   EnrolmentOptions options = {});

// A new "owner-" device with its device key and, when approvals is given, an approval key.
QCoro::Task<ShellState> enrolAsOwner(QString code, std::shared_ptr<ApprovalKeyStore> approvals,
                                     std::shared_ptr<DeviceKeyring> keys, QString label,
                                     EnrolmentOptions options = {});

// A new "phone-" device of a member, without a label.
QCoro::Task<ShellState> enrolAsMember(QString code, std::shared_ptr<DeviceKeyring> keys,
                                      EnrolmentOptions options = {});

// A new "phone-" device of a member over the channel a short-code join carried on; it keeps
// the relay tokens that came with the enrolment.
QCoro::Task<ShellState> enrolAsMemberOver(std::unique_ptr<FrameChannel> channel, EnrolmentQr code,
                                          std::shared_ptr<DeviceKeyring> keys, QString label,
                                          EnrolmentOptions options = {});

} // namespace kuvra
