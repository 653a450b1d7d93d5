#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

namespace kuvra {

enum class LocationPermission { denied, deniedForever, granted };

// One position as the platform reports it: degrees, metres, and whether it is simulated.
struct PlatformPosition {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;
    bool mocked = false;
};

// What the device's location service offers: whether it is on, the app's permission, asking for
// it, and one current position. Any operation may fail; the caller decides what that means.
class LocationPlatform {
public:
    virtual ~LocationPlatform() = default;

    virtual QCoro::Task<bool> servicesEnabled() = 0;
    virtual QCoro::Task<LocationPermission> permission() = 0;
    // Asks the user; the answer is the permission afterwards.
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // One position at the best accuracy the service has, with no distance filter; the platform
    // may give up on its own after timeLimit.
    virtual QCoro::Task<PlatformPosition> currentPosition(std::chrono::milliseconds timeLimit) = 0;
};

} // namespace kuvra
