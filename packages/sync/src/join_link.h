#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kuvra {

// The product's web domain, where join links point.
inline const QString joinLinkHost = QStringLiteral("kuvra.work");

// https://<joinLinkHost>/join#<the trimmed code text as UTF-8, base64url without padding>
QUrl joinLink(const QString &codeText);

// The code text a join link carries; nothing for any other URI or a fragment that does not
// decode.
std::optional<QString> joinCode(const QUrl &uri);

} // namespace kuvra
