#pragma once

#include "certificate.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kuvra {

// What an owner's device shows a server Head so that the Head can certify it: its device id,
// its device key and, when it has one, its approval key.
struct OwnerKeysCode {
    QString device;
    QByteArray key;                    // 65-byte uncompressed P-256 point
    std::optional<QByteArray> approve; // 65-byte approval key

    // Canonical JSON; "approve" only when there is one.
    QString toString() const;
};

// What an owner signs with the approval key to certify a branch Head: a label, then the
// certificate's own signing bytes.
QByteArray certifyHeadMessage(const DeviceCertificate &branchHead);

} // namespace kuvra
