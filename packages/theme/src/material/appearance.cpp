/*
 * Decides between dark and light from two sources: the portal's colour scheme, which wins when it
 * states a preference, and the lightness of the start-up palette. The constructor samples the
 * palette, subscribes to portal changes and then asks for the current value without blocking. The
 * reply and later change signals both end in take, which stores the value and emits changed only
 * if the resulting preference flips.
 */
#include "appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace kuvra {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
uint unwrapScheme(QVariant value)
{
    // Peels one layer per turn, so a 1 inside two variants and a 1 inside one both come out as 1.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // A value that is not a number converts to 0, which counts as no preference.
    return value.toUInt();
}

} // namespace

SystemAppearance::SystemAppearance(QObject *parent) : AppearanceSource(parent)
{
    // Lightness runs from 0 to 255, so a window colour of #202020, at 32, counts as dark. It is
    // sampled once and not refreshed later.
    paletteIsDark_ = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus portalScheme_ stays 0 and the palette decides.
    if (!bus.isConnected())
        return;
    // Subscribing before the read is sent keeps a change made in between from being missed. The
    // slot is named by string, so its parameter types must match this text.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    read << kAppearanceGroup << kColorSchemeKey;
    // Asked without waiting: start-up must not stall on a desktop without a portal.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    // finished also arrives on an error or after the 2000 ms timeout; the stored scheme then stays
    // as it was. The watcher is emitting the signal at this point, hence deleteLater.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError())
            take(unwrapScheme(QVariant::fromValue(reply.value())));
    });
}

bool SystemAppearance::prefersDark() const
{
    if (portalScheme_ == 1)
        return true;
    if (portalScheme_ == 2)
        return false;
    return paletteIsDark_;
}

void SystemAppearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == kAppearanceGroup && key == kColorSchemeKey)
        take(unwrapScheme(value.variant()));
}

// The answers are compared, not the raw values: going from 0 to 1 on a dark palette emits nothing,
// going from 1 to 2 does.
void SystemAppearance::take(uint colorScheme)
{
    const bool wasDark = prefersDark();
    portalScheme_ = colorScheme;
    if (prefersDark() != wasDark)
        emit changed();
}

} // namespace kuvra
