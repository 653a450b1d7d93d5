#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace kuvra::sigilbox {

// Status numbers of the key store, in the keychain's own numbering so that messages read the
// same on every platform ("No key device.x (-25300)").
namespace keyStatus {
constexpr int success = 0;
constexpr int userCancelled = -128;
constexpr int notAvailable = -25291;
constexpr int authFailed = -25293;
constexpr int itemNotFound = -25300;
constexpr int internalError = -26276;
} // namespace keyStatus

struct KeyStoreStatus {
    int code = keyStatus::success;
    QString description;
    bool ok() const { return code == keyStatus::success; }
};

struct KeyItemLookup {
    KeyStoreStatus status;
    QByteArray blob;
};

// Where key items live, one opaque blob per tag. Used from the main thread only. Removing a tag
// that holds nothing succeeds.
class KeyItemStore {
public:
    virtual ~KeyItemStore() = default;

    virtual QCoro::Task<KeyItemLookup> get(QByteArray tag) = 0;
    virtual QCoro::Task<KeyStoreStatus> put(QByteArray tag, QByteArray blob) = 0;
    virtual QCoro::Task<KeyStoreStatus> remove(QByteArray tag) = 0;
};

} // namespace kuvra::sigilbox
