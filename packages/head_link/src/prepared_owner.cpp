/*
 * Makes an owner's keys ahead of enrolment and converts them to and from the JSON that is stored.
 * The record holds public keys and a reference to the device key, while the signer stays behind in
 * make. What toJson writes, fromJson must read back, so their field names have to change together.
 */
#include "prepared_owner.h"

#include "sync/bytes.h"
#include "sync/json_read.h"
#include "sync/uuid.h"

#include <QDebug>

namespace kuvra {

const QString PreparedOwner::vaultKey = QStringLiteral("shell.prepared_owner");

QCoro::Task<PreparedOwner> PreparedOwner::make(std::shared_ptr<ApprovalKeyStore> approvals,
                                               std::shared_ptr<DeviceKeyring> keys)
{
    // One id names both the device key and the approval key.
    const QString device = QStringLiteral("owner-") + uuidV4();
    auto creating = keys->create(device);
    const DeviceKeyPair pair = co_await std::move(creating);
    std::optional<QByteArray> approve;
    // Without an approval store approve stays empty, as it does when create returns none.
    if (approvals) {
        auto creatingApproval = approvals->create(device);
        approve = co_await std::move(creatingApproval);
    }
    co_return PreparedOwner{device, pair.ref, pair.signer->publicKey(), approve};
}

nlohmann::ordered_json PreparedOwner::toJson() const
{
    nlohmann::ordered_json json;
    json["device"] = device.toStdString();
    json["keyRef"] = keyRef.toJson();
    json["key"] = bytes::toStdString(bytes::toBase64(key));
    // The field is left out rather than written as null, and fromJson reads its absence as no
    // approval key.
    if (approve)
        json["approve"] = bytes::toStdString(bytes::toBase64(*approve));
    return json;
}

PreparedOwner PreparedOwner::fromJson(const nlohmann::json &json)
{
    json::requireObject(json, "prepared owner");
    QString device = QString::fromStdString(json::requireString(json, "device"));
    DeviceKeyRef keyRef = DeviceKeyRef::fromJson(json::requireObjectField(json, "keyRef"));
    QByteArray key = bytes::fromBase64(json::requireString(json, "key"));
    std::optional<QByteArray> approve;
    // Unlike the required fields above, a missing or non-text "approve" raises no error.
    if (const auto found = json.find("approve"); found != json.end() && found->is_string())
        approve = bytes::fromBase64(found->get<std::string>());
    return PreparedOwner{std::move(device), std::move(keyRef), std::move(key), std::move(approve)};
}

QDebug operator<<(QDebug debug, const PreparedOwner &owner)
{
    // Restores the caller's spacing, which nospace changes below.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "PreparedOwner(" << owner.device << ", " << owner.keyRef
                    << (owner.approve ? ", with an approval key)" : ", without an approval key)");
    return debug;
}

} // namespace kuvra
