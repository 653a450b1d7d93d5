#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

namespace kuvra::renewer {

// Where releases come from and whom they must be signed by. The program's own settings are fixed
// when it is built; tests give their own.
struct UpdateSettings {
    QString feedAddress; // https only
    QString releaseKey;  // the Ed25519 public key, 32 bytes in standard base64
    // Whose certificates the feed's and the archives' servers may present.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();

    static UpdateSettings fromBuild();
};

struct CheckedSettings {
    QUrl feed;
    QByteArray releaseKey;
    QSslConfiguration tls;
};

// An absolute https address with a host and no user name or password in it.
bool isHttpsAddress(const QUrl &address);

// Throws UpdaterUnavailable when the feed address is not https or the key is missing or not 32
// bytes: such an updater never starts.
CheckedSettings checkSettings(const UpdateSettings &settings);

} // namespace kuvra::renewer
