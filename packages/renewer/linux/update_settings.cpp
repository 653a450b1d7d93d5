/*
 * Takes the feed address and release key fixed at build time and turns them into typed values.
 * checkSettings stands between the two structs: it returns a parsed address and a decoded key, or
 * throws UpdaterUnavailable.
 */
#include "update_settings.h"

#include "update_errors.h"

#include "renewer_build_settings.h"

#include "sync/bytes.h"

namespace kuvra::renewer {

UpdateSettings UpdateSettings::fromBuild()
{
    UpdateSettings settings;
    settings.feedAddress = QString::fromUtf8(buildFeedAddress);
    settings.releaseKey = QString::fromUtf8(buildReleaseKey);
    return settings;
}

bool isHttpsAddress(const QUrl &address)
{
    return address.isValid() && address.scheme() == QStringLiteral("https") && !address.host().isEmpty()
        && address.userInfo().isEmpty();
}

CheckedSettings checkSettings(const UpdateSettings &settings)
{
    if (settings.releaseKey.isEmpty())
        throw UpdaterUnavailable("No release key is built in");
    if (settings.feedAddress.isEmpty())
        throw UpdaterUnavailable("No feed address is built in");
    const QUrl feed(settings.feedAddress, QUrl::StrictMode);
    if (!isHttpsAddress(feed))
        throw UpdaterUnavailable("The feed address is not an https address");
    QByteArray key;
    try {
        key = bytes::fromBase64(settings.releaseKey.toStdString());
    } catch (const FormatError &) {
        // A decoding error is turned into UpdaterUnavailable, so a bad key reads like the other
        // bad settings.
        throw UpdaterUnavailable("The release key is not base64");
    }
    // Counts decoded bytes, not text: 32 bytes are 44 characters of padded base64.
    if (key.size() != 32)
        throw UpdaterUnavailable("The release key is not 32 bytes");
    return {feed, key, settings.tls};
}

} // namespace kuvra::renewer
