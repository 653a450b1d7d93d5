#pragma once

#include "attendance/position/location_platform.h"
#include "attendance/position/position_source.h"

#include "sync/clock.h"

#include <chrono>
#include <memory>

namespace kuvra {

// The device's position over its location service: none when the service is off, when the app
// may not use it (the user is asked once per read while that is still possible), when no position
// comes within 20 seconds, or on any failure.
class DevicePosition final : public PositionSource {
public:
    static constexpr std::chrono::seconds timeLimit{20};

    DevicePosition(std::shared_ptr<LocationPlatform> platform, Clock &clock = Clock::system());

    // The one instance over the desktop's location service and the system clock.
    static std::shared_ptr<DevicePosition> shared();

    QCoro::Task<std::optional<PositionFix>> current() override;

private:
    QCoro::Task<std::optional<PositionFix>> read();

    std::shared_ptr<LocationPlatform> platform_;
    Clock *clock_;
};

// Whole metres, halves away from zero. ArgumentError when not a finite number.
std::int64_t roundedMetres(double metres);

} // namespace kuvra
