#pragma once

#include "pos_till/till_database.h"
#include "pos_till/till_secrets.h"

#include "sync/certificate.h"
#include "head_link/device_enrolment.h"
#include "sync/enrolment_qr.h"
#include "sync/errors.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kuvra {

class LocalTill;

// A valid enrolment code that enrols another kind of device than a till.
// "NotATillCode: a code for a <role>, not a till".
class NotATillCode : public KuvraError {
public:
    explicit NotATillCode(DeviceRole role);
    DeviceRole role() const { return role_; }

private:
    DeviceRole role_;
};

// The code of a pasted or scanned text, white space around it ignored: FormatError when it is
// not an enrolment code, NotATillCode when it enrols anything but a staff device.
EnrolmentQr checkTillCode(const QString &code);

struct TillEnrolOptions {
    // The till's keychain entries; the keychain and the key plug-in when none.
    std::optional<TillSecrets> secrets;
    // Where the till's database lies; the app's data folder when empty.
    QString folder;
};

// Enrols this computer as a till (a staff device) with the Head of code, under terminalId as the
// device id. The code is checked before any key is made or any connection opened. The device key
// is the stored one, or a new one that stays stored whatever follows. The enrolment is stored
// once the Head has issued it; then the database of the unenrolled till is deleted. Failures
// pass on unchanged.
QCoro::Task<DeviceEnrolment> enrolTillOnDevice(QString code, QString terminalId, TillEnrolOptions options = {});

// Unlinks the till from its company so that it can enrol again: stops its sync, closes it,
// deletes the company's database and forgets the enrolment. The database key, the device key
// and the terminal identity stay, so the next enrolment keeps the device id. Failures pass on.
QCoro::Task<void> leaveCompany(std::unique_ptr<LocalTill> till, TillSecrets secrets, QString folder = {});

} // namespace kuvra
