/*
 * Turns one platform location reading into a position fix, or none. current wraps read, which
 * checks the service, then the permission, and only then starts the reading. The reading and a
 * timer on the clock both settle one shared outcome, and read waits on that outcome rather than on
 * the platform.
 */
#include "device_position.h"

#include "attendance/position/qt_location_platform.h"

#include "sync/detach.h"
#include "sync/errors.h"
#include "sync/shared_result.h"

#include <cmath>

namespace kuvra {
namespace {

using Reading = std::optional<PlatformPosition>;

// Hands the platform's answer, or none for its failure, to outcome, whichever of it and the time
// limit comes first.
QCoro::Task<void> readInto(std::shared_ptr<LocationPlatform> platform, SharedResult<Reading> outcome,
                           std::chrono::milliseconds limit)
{
    std::optional<PlatformPosition> position;
    try {
        auto reading = platform->currentPosition(limit);
        position = co_await reading;
    } catch (...) {
        // A failure becomes an empty reading, so the waiting read ends at once instead of running
        // to the time limit.
        position.reset();
    }
    outcome.setValue(position);
}

} // namespace

std::int64_t roundedMetres(double metres)
{
    // The bound sits just under the largest 64-bit integer, about 9.22e18, because llround gives
    // no defined result beyond it. In range, 12.5 becomes 13 and -12.5 becomes -13.
    if (!std::isfinite(metres) || std::fabs(metres) >= 9.2e18)
        throw ArgumentError("Not a finite number of metres", "metres", std::to_string(metres));
    return std::llround(metres);
}

DevicePosition::DevicePosition(std::shared_ptr<LocationPlatform> platform, Clock &clock)
    : platform_(std::move(platform)), clock_(&clock)
{}

std::shared_ptr<DevicePosition> DevicePosition::shared()
{
    static const auto instance = std::make_shared<DevicePosition>(
        std::make_shared<QtLocationPlatform>(QtLocationPlatform::desktop()));
    return instance;
}

QCoro::Task<std::optional<PositionFix>> DevicePosition::current()
{
    // Catches whatever read throws, including the ArgumentError from roundedMetres for an accuracy
    // that is not finite, and answers none.
    try {
        auto reading = read();
        co_return co_await reading;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PositionFix>> DevicePosition::read()
{
    auto enabled = platform_->servicesEnabled();
    if (!co_await enabled)
        co_return std::nullopt;

    auto asking = platform_->permission();
    LocationPermission permission = co_await asking;
    // Only denied leads to a request; its answer replaces the first one and must be granted to go
    // on.
    if (permission == LocationPermission::denied) {
        auto request = platform_->requestPermission();
        permission = co_await request;
    }
    if (permission != LocationPermission::granted)
        co_return std::nullopt;

    // The platform's own limit is not trusted to fire: the clock ends the wait either way.
    SharedResult<Reading> outcome;
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(timeLimit);
    auto timer = clock_->schedule(limit, [outcome]() mutable { outcome.setValue(std::nullopt); });
    // Runs detached with its own hold on the platform and outcome, so a reading that outlasts the
    // limit does not hold up the caller.
    detach(readInto(platform_, outcome, limit), "Reading the device's position");
    auto waiting = outcome.wait();
    const Reading position = co_await waiting;
    if (!position)
        co_return std::nullopt;

    PositionFix fix;
    fix.latE6 = toE6(position->latitude);
    fix.lngE6 = toE6(position->longitude);
    fix.accuracyM = roundedMetres(position->horizontalAccuracy);
    fix.mocked = position->mocked;
    co_return fix;
}

} // namespace kuvra
