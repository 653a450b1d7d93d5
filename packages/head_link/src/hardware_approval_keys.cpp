#include "hardware_approval_keys.h"

#include "method_channel/channel_errors.h"
#include "sigilbox/device_key_errors.h"
#include "sigilbox/hardware_signer.h"

namespace kuvra {

HardwareApprovalKeys::HardwareApprovalKeys(Sigilbox keys) : keys_(std::move(keys)) {}

QString HardwareApprovalKeys::alias(const QString &deviceId)
{
    return QStringLiteral("approval.") + deviceId;
}

QCoro::Task<std::optional<QByteArray>> HardwareApprovalKeys::create(QString deviceId)
{
    // Copied before the first call: the store may be gone when the plug-in answers.
    const Sigilbox keys = keys_;
    try {
        auto asking = keys.support();
        const KeySupport support = co_await std::move(asking);
        // Without a way to authenticate the owner, presence could not be asked for.
        if (!support.available)
            co_return std::nullopt;
        auto creating = keys.create(alias(deviceId));
        const CreatedKey created = co_await std::move(creating);
        co_return created.publicKey;
    } catch (const DeviceKeyUnavailable &) {
        co_return std::nullopt;
    } catch (const MissingPlugin &) {
        // Without the key plug-in there are no approval keys; device keys live in software.
        co_return std::nullopt;
    }
}

QCoro::Task<void> HardwareApprovalKeys::remove(QString deviceId)
{
    const Sigilbox keys = keys_;
    try {
        auto removing = keys.remove(alias(deviceId));
        co_await std::move(removing);
    } catch (const DeviceKeyUnavailable &) {
    } catch (const MissingPlugin &) {
    }
}

std::shared_ptr<DeviceSigner> HardwareApprovalKeys::signer(const QString &deviceId, const QByteArray &publicKey,
                                                           ReasonFor reasonFor)
{
    return std::make_shared<HardwareSigner>(deviceId, alias(deviceId), publicKey, std::move(reasonFor), keys_);
}

} // namespace kuvra
