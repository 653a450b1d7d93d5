#pragma once

#include "head_link/device_enrolment.h"
#include "head_link/hardware_sigilbox.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kuvra {

class DeviceSigner;
class RandomSource;
class SecureStore;

// The till's entries in the keychain, under the secure store's default service, each named
// "pos.local." and the entry's name: its enrolment, a placeholder company id while it has none,
// the database key and its device key. Every value is made on this computer at run time the
// first time it is asked for; the database key and the device key are never removed.
//
// Copies share one store and one queue: the entries that are made when missing are read and
// made one caller at a time, so two callers never make two different keys.
class TillSecrets {
public:
    static inline const QString prefix = QStringLiteral("pos.local");

    // The keychain and the key plug-in; the system's secure random source.
    TillSecrets();
    TillSecrets(std::shared_ptr<SecureStore> store, HardwareSigilbox keys);
    TillSecrets(std::shared_ptr<SecureStore> store, HardwareSigilbox keys, RandomSource &random);

    // "pos.local." and name.
    static QString keyOf(const QString &name);

    // None when no enrolment is stored.
    QCoro::Task<std::optional<DeviceEnrolment>> enrolment() const;
    QCoro::Task<void> saveEnrolment(DeviceEnrolment enrolment) const;
    // Removes the enrolment, then the placeholder company id.
    QCoro::Task<void> forgetEnrolment() const;
    // The stored placeholder company id, or a new version 4 UUID that is stored first.
    QCoro::Task<QString> companyId() const;
    // The stored 32-byte database key, or 32 new random bytes that are stored first.
    QCoro::Task<QByteArray> databaseKey() const;
    // The stored key-plug-in key (alias and public key) or software key (its scalar) of the
    // device; otherwise a new key from the key plug-in, or a software key when the plug-in can
    // make none, whose reference is stored before it is returned.
    QCoro::Task<std::shared_ptr<DeviceSigner>> deviceKey(QString deviceId) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace kuvra
