#pragma once

#include "attendance/position/location_platform.h"

#include <QString>
#include <QVariantMap>

namespace kuvra {

// The location service through Qt Positioning. There is no permission to ask for here: the
// service itself decides, so the app counts as allowed until the service refuses it access, and
// from then on as denied for good. A service that cannot be made counts as off. Positions are
// never reported as simulated.
class QtLocationPlatform final : public LocationPlatform {
public:
    // The desktop's location service (geoclue2), told the app's desktop id.
    static QtLocationPlatform desktop();

    QtLocationPlatform(QString sourceName, QVariantMap parameters);

    QCoro::Task<bool> servicesEnabled() override;
    QCoro::Task<LocationPermission> permission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<PlatformPosition> currentPosition(std::chrono::milliseconds timeLimit) override;

private:
    QString sourceName_;
    QVariantMap parameters_;
    bool accessRefused_ = false;
};

// The id of the app's desktop entry, as the location service knows the app.
QString appDesktopId();

} // namespace kuvra
