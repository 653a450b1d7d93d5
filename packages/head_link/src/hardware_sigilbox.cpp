/*
 * Makes and opens device keys on the key plug-in, with software keys as the fallback. The
 * reference that create returns records which kind was made, and open picks the signer by it, so a
 * device must keep that reference to get the same key back.
 */
#include "hardware_sigilbox.h"

#include "software_sigilbox.h"

#include "sigilbox/silent_signer.h"

#include <QDebug>

namespace kuvra {

HardwareSigilbox::HardwareSigilbox(Sigilbox keys) : keys_(std::move(keys)) {}

QString HardwareSigilbox::aliasOf(const QString &deviceId)
{
    return QStringLiteral("device.") + deviceId;
}

QCoro::Task<DeviceKeyPair> HardwareSigilbox::create(QString deviceId)
{
    // Copied before the call: the keyring may be gone when the plug-in answers.
    const Sigilbox keys = keys_;
    const QString alias = aliasOf(deviceId);
    std::optional<CreatedKey> created;
    // Every failure is logged and swallowed, which leaves created empty and leads to the software
    // key. An error while making that software key still reaches the caller.
    try {
        auto creating = keys.create(alias, false);
        created = co_await std::move(creating);
    } catch (const std::exception &error) {
        qDebug() << "Device key in software; the key plug-in made none:" << error.what();
    } catch (...) {
        qDebug() << "Device key in software; the key plug-in made none";
    }
    if (!created)
        co_return SoftwareSigilbox::make(deviceId);
    auto signer = std::make_shared<SilentSigner>(deviceId, alias, created->publicKey, keys);
    co_return DeviceKeyPair{PlatformKeyRef{alias}, std::move(signer)};
}

std::shared_ptr<DeviceSigner> HardwareSigilbox::open(const QString &deviceId, const DeviceKeyRef &ref,
                                                     const QByteArray &publicKey)
{
    if (const auto *platform = ref.as<PlatformKeyRef>())
        return std::make_shared<SilentSigner>(deviceId, platform->alias, publicKey, keys_);
    return SoftwareSigilbox().open(deviceId, ref, publicKey);
}

} // namespace kuvra
