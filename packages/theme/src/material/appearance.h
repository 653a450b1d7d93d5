#pragma once

#include <QObject>

class QDBusVariant;

namespace kuvra {

// Whether the desktop asks for a dark appearance, and when that changes.
class AppearanceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool prefersDark() const = 0;

signals:
    void changed();
};

// The desktop's setting, read from the freedesktop settings portal over D-Bus and followed as
// it changes. Without a portal answer it goes by the lightness of the platform's own window
// colour, taken before the app installs its palette.
class SystemAppearance final : public AppearanceSource {
    Q_OBJECT
public:
    explicit SystemAppearance(QObject *parent = nullptr);

    bool prefersDark() const override;

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void take(uint colorScheme);

    bool paletteIsDark_ = false;
    // 0 no preference, 1 dark, 2 light, as the portal reports it.
    uint portalScheme_ = 0;
};

} // namespace kuvra
