#pragma once

#include <botan/secmem.h>

#include <QByteArray>
#include <QString>

namespace kuvra::sigilbox {

// One stored key: the private scalar and how it may be used. Only the scalar is kept; the
// public point is worked out from it when asked for.
struct KeyItem {
    Botan::secure_vector<std::uint8_t> scalar;
    bool needsUser = true;
    QString accessibility;
};

// The store's tag of an alias: the prefix and the alias exactly as given, UTF-8.
QByteArray tagOf(const QString &alias);

// A user-presence key is usable only while the user can be asked; any other key after the
// first unlock, on this device only.
QString accessibilityFor(bool needsUser);

// The blob kept in the store: JSON {"version", "scalar" (standard base64), "needsUser",
// "accessibility"}. The caller wipes the blob once it is stored.
QByteArray encodeKeyItem(const KeyItem &item);
// Throws KeyError failed when the blob is not a key item of ours.
KeyItem decodeKeyItem(const QByteArray &blob);

} // namespace kuvra::sigilbox
