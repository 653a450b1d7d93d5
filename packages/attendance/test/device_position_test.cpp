/*
 * Checks how DevicePosition turns a platform's answers into a PositionFix or none, then reads a
 * recorded stream through the real Qt stack. The fake platform holds settable answers and counts
 * the calls it gets, so a test can prove both the result and which questions were asked on the way
 * to it. A table covers the service, permission, rounding and bad-number cases, and a separate
 * test steps a manual clock up to the time limit. The last two tests use QtLocationPlatform,
 * directly and beneath DevicePosition.
 */
#include "attendance/position/device_position.h"
#include "attendance/position/qt_location_platform.h"

#include "support/manual_clock.h"
#include "support/run_task.h"
#include "sync/shared_result.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kuvra {
namespace {

using testing::runTask;

// The location service as a test sets it up, counting what it was asked.
class FakeLocationPlatform final : public LocationPlatform {
public:
    // The defaults describe a device that gives a fix without asking, so a case changes only what
    // it is about.
    bool enabled = true;
    LocationPermission permissionNow = LocationPermission::granted;
    LocationPermission answerToRequest = LocationPermission::granted;
    // Empty makes currentPosition() throw, which stands for a platform failure.
    std::optional<PlatformPosition> position = PlatformPosition{-7.7848, 110.367, 12.0, false};
    // Held until the gate opens (tests open it before they end, so nothing is left waiting).
    bool neverAnswers = false;
    SharedResult<void> gate;

    int permissionReads = 0;
    int requests = 0;
    int positionReads = 0;
    std::chrono::milliseconds askedLimit{0};

    QCoro::Task<bool> servicesEnabled() override { co_return enabled; }
    QCoro::Task<LocationPermission> permission() override
    {
        ++permissionReads;
        co_return permissionNow;
    }
    QCoro::Task<LocationPermission> requestPermission() override
    {
        ++requests;
        // The answer also becomes the standing permission, so a later permission() read agrees
        // with it.
        permissionNow = answerToRequest;
        co_return answerToRequest;
    }
    QCoro::Task<PlatformPosition> currentPosition(std::chrono::milliseconds timeLimit) override
    {
        // Both are recorded before any waiting or throwing, so they can be checked in cases that
        // end without a position.
        ++positionReads;
        askedLimit = timeLimit;
        if (neverAnswers) {
            auto waiting = gate.wait();
            co_await waiting;
        }
        if (!position)
            throw std::runtime_error("location service error");
        co_return *position;
    }
};

// The two counts are what one current() call should cause. For example, 1 and 0 mean that
// permission was asked for once and that no position was read after the refusal.
struct PositionCase {
    const char *name;
    std::function<void(FakeLocationPlatform &)> setUp;
    std::optional<PositionFix> expected;
    int requests;
    int positionReads;
};

class DevicePositionTable : public ::testing::TestWithParam<PositionCase> {};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST_P(DevicePositionTable, GivesAFixOrNone)
{
    const PositionCase &c = GetParam();
    auto platform = std::make_shared<FakeLocationPlatform>();
    c.setUp(*platform);
    testing::ManualClock clock;
    DevicePosition source(platform, clock);

    EXPECT_EQ(runTask(source.current()), c.expected);
    EXPECT_EQ(platform->requests, c.requests);
    EXPECT_EQ(platform->positionReads, c.positionReads);
    // Where no position was read, askedLimit still holds its initial 0, so there is nothing to
    // compare.
    if (c.positionReads > 0) {
        EXPECT_EQ(platform->askedLimit, std::chrono::seconds(20));
    }
}

const PositionFix yogya{-7'784'800, 110'367'000, 12, false};

// The values after the expected fix are the request count and the read count. The last lambda
// names the cases, and googletest needs those names to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, DevicePositionTable, ::testing::Values(
    PositionCase{"granted", [](auto &) {}, yogya, 0, 1},
    PositionCase{"servicesOff", [](auto &p) { p.enabled = false; }, std::nullopt, 0, 0},
    PositionCase{"askedOnceAndAllowed", [](auto &p) { p.permissionNow = LocationPermission::denied; }, yogya, 1, 1},
    PositionCase{"askedOnceAndRefused",
                 [](auto &p) {
                     // Both fields must change, because answerToRequest is granted by default;
                     // askedOnceAndAllowed relies on that default.
                     p.permissionNow = LocationPermission::denied;
                     p.answerToRequest = LocationPermission::denied;
                 },
                 std::nullopt, 1, 0},
    PositionCase{"askedAndDeniedForGood",
                 [](auto &p) {
                     // Here the refusal for good comes as the answer, so one request is counted.
                     // In the next case it already stands, and none is expected.
                     p.permissionNow = LocationPermission::denied;
                     p.answerToRequest = LocationPermission::deniedForever;
                 },
                 std::nullopt, 1, 0},
    PositionCase{"deniedForGoodIsNotAsked", [](auto &p) { p.permissionNow = LocationPermission::deniedForever; },
                 std::nullopt, 0, 0},
    PositionCase{"accuracyHalfRoundsUp", [](auto &p) { p.position->horizontalAccuracy = 4.5; },
                 PositionFix{-7'784'800, 110'367'000, 5, false}, 0, 1},
    PositionCase{"accuracyBelowHalfRoundsDown", [](auto &p) { p.position->horizontalAccuracy = 4.49; },
                 PositionFix{-7'784'800, 110'367'000, 4, false}, 0, 1},
    PositionCase{"simulatedIsReported", [](auto &p) { p.position->mocked = true; },
                 PositionFix{-7'784'800, 110'367'000, 12, true}, 0, 1},
    PositionCase{"latitudeNaN", [](auto &p) { p.position->latitude = nan; }, std::nullopt, 0, 1},
    PositionCase{"longitudeInfinite",
                 [](auto &p) { p.position->longitude = std::numeric_limits<double>::infinity(); }, std::nullopt, 0, 1},
    PositionCase{"accuracyNaN", [](auto &p) { p.position->horizontalAccuracy = nan; }, std::nullopt, 0, 1},
    PositionCase{"platformError", [](auto &p) { p.position.reset(); }, std::nullopt, 0, 1}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(DevicePosition, GivesNoneOnceTwentySecondsPassWithoutAPosition)
{
    auto platform = std::make_shared<FakeLocationPlatform>();
    platform->neverAnswers = true;
    testing::ManualClock clock;
    DevicePosition source(platform, clock);

    // The outer optional tells whether current() has finished and the inner one is its answer. A
    // single optional could not tell a pending reading from one that ended without a fix.
    std::optional<std::optional<PositionFix>> outcome;
    // The lambda must outlive the task it starts: the coroutine reaches outcome and source through
    // the closure and keeps no copy of it.
    auto body = [&]() -> QCoro::Task<void> { outcome = co_await source.current(); };
    auto reading = body();
    // The clock moves only after the reading has reached the platform, so the time measured is the
    // wait for a position.
    testing::spinUntil([&] { return platform->positionReads == 1; });
    clock.advance(std::chrono::milliseconds(19'999));
    // Gives a limit that fires too early the chance to show itself. At 19'999 ms the reading must
    // still be pending; one more millisecond makes 20'000 and ends it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome.has_value());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(testing::spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, std::nullopt);
    // Opens the gate for the suspended fake and runs pending events while the locals it uses are
    // still alive.
    platform->gate.setValue();
    QCoreApplication::processEvents();
}

// The real Qt Positioning stack, fed a recorded NMEA stream by its file source.
TEST(QtLocationPlatform, ReadsAPositionThroughQtPositioning)
{
    // KUVRA_SOURCE_DIR must be set: without it the path would start at /packages.
    const QString fixture = qEnvironmentVariable("KUVRA_SOURCE_DIR")
        + QStringLiteral("/packages/attendance/test/fixtures/position.nmea");
    auto platform = std::make_shared<QtLocationPlatform>(QStringLiteral("nmea"),
                                                         QVariantMap{{QStringLiteral("nmea.source"), fixture}});
    ASSERT_TRUE(runTask(platform->servicesEnabled()));
    EXPECT_EQ(runTask(platform->permission()), LocationPermission::granted);

    const PlatformPosition position = runTask(platform->currentPosition(std::chrono::seconds(5)));
    // Compared in millionths because NMEA writes degrees and decimal minutes, and converting them
    // can leave a tiny difference in a double.
    EXPECT_EQ(toE6(position.latitude), -7'784'800);
    EXPECT_EQ(toE6(position.longitude), 110'367'000);
    EXPECT_FALSE(position.mocked);
    // This stream reports no accuracy, and a position without one is no position.
    EXPECT_TRUE(std::isnan(position.horizontalAccuracy));
    EXPECT_EQ(runTask(DevicePosition(platform).current()), std::nullopt);
}

TEST(QtLocationPlatform, AServiceThatCannotBeMadeIsOff)
{
    QtLocationPlatform platform(QStringLiteral("no-such-service"), {});
    EXPECT_FALSE(runTask(platform.servicesEnabled()));
    // DevicePosition takes a shared platform, so the local one is copied into a shared pointer;
    // the copy names the same unknown service.
    EXPECT_EQ(runTask(DevicePosition(std::make_shared<QtLocationPlatform>(platform)).current()), std::nullopt);
}

} // namespace
} // namespace kuvra
