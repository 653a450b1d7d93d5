#pragma once

#include "method_channel/method_channel.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kuvra {

// What the device can do for keys: whether its owner can be asked to prove presence, and
// whether keys live in key hardware.
struct KeySupport {
    bool available = false;
    bool hardware = false;
};

// A key the plug-in has just made: where it lives and its 65-byte uncompressed public point.
struct CreatedKey {
    bool hardware = false;
    QByteArray publicKey;
};

// The app's client of the key plug-in. Every operation is one call on the channel. The
// plug-in's "cancelled" and "unavailable" answers arrive as DeviceKeyCancelled and
// DeviceKeyUnavailable; its other error answers as PlatformError; a missing plug-in as
// MissingPlugin. Answers of the wrong form fail with FormatError. A call keeps running when
// the client object goes away.
class Sigilbox {
public:
    static constexpr const char *channelName = "app.kuvra/sigilbox";

    explicit Sigilbox(Messenger &messenger);

    // The one client the app shares, on the process's standard messenger.
    static const Sigilbox &shared();

    QCoro::Task<KeySupport> support() const;
    // Fails with FormatError "Not an uncompressed P-256 point" unless the plug-in answers a
    // valid point.
    QCoro::Task<CreatedKey> create(QString alias, bool needsUser = true) const;
    // A 64-byte r‖s signature over SHA-256 of message, after the system showed reason and the
    // user confirmed presence.
    QCoro::Task<QByteArray> sign(QString alias, QByteArray message, std::optional<QString> reason) const;
    // As sign, without a prompt.
    QCoro::Task<QByteArray> signNow(QString alias, QByteArray message) const;
    QCoro::Task<void> remove(QString alias) const;

private:
    QCoro::Task<ChannelValue> call(QString method, ChannelValue arguments = {}) const;

    MethodChannel channel_;
};

} // namespace kuvra
