/*
 * Reads one position per call from a Qt Positioning plugin chosen by name and parameters. No
 * source object is kept between calls: the availability check and each reading make their own and
 * let it go. A reading connects its handlers, requests one update and suspends until a position or
 * an error settles the shared outcome. The state carried from one call to the next is the refusal
 * mark, which a failed reading may set and both permission methods report.
 */
#include "qt_location_platform.h"

#include "sync/errors.h"
#include "sync/shared_result.h"

#include <QGeoPositionInfoSource>
#include <QGuiApplication>
#include <QPointer>

#include <memory>

namespace kuvra {
namespace {

// Deletion is left to the event loop, so letting go of a source while it is still delivering a
// signal does not destroy the sender under its own feet.
struct SourceDeleter {
    void operator()(QGeoPositionInfoSource *source) const
    {
        if (source)
            source->deleteLater();
    }
};
using Source = std::unique_ptr<QGeoPositionInfoSource, SourceDeleter>;

// Null when Qt finds no usable plugin of that name; callers test for it.
Source makeSource(const QString &name, const QVariantMap &parameters)
{
    return Source(QGeoPositionInfoSource::createSource(name, parameters, nullptr));
}

} // namespace

QString appDesktopId()
{
    const QString id = QGuiApplication::desktopFileName();
    return id.isEmpty() ? QStringLiteral("kuvra-work") : id;
}

QtLocationPlatform QtLocationPlatform::desktop()
{
    return QtLocationPlatform(QStringLiteral("geoclue2"), {{QStringLiteral("desktopId"), appDesktopId()}});
}

QtLocationPlatform::QtLocationPlatform(QString sourceName, QVariantMap parameters)
    : sourceName_(std::move(sourceName)), parameters_(std::move(parameters))
{}

// Makes a source only to see whether that works, then drops it; no update is requested.
QCoro::Task<bool> QtLocationPlatform::servicesEnabled()
{
    co_return static_cast<bool>(makeSource(sourceName_, parameters_));
}

QCoro::Task<LocationPermission> QtLocationPlatform::permission()
{
    co_return accessRefused_ ? LocationPermission::deniedForever : LocationPermission::granted;
}

QCoro::Task<LocationPermission> QtLocationPlatform::requestPermission()
{
    // Nothing to ask: the service asks the user itself when the app first reads a position.
    co_return accessRefused_ ? LocationPermission::deniedForever : LocationPermission::granted;
}

QCoro::Task<PlatformPosition> QtLocationPlatform::currentPosition(std::chrono::milliseconds timeLimit)
{
    Source source = makeSource(sourceName_, parameters_);
    if (!source)
        throw StateError("The location service is not available");
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);

    // Both outcome handlers hold copies of this handle, and whichever signal comes settles the
    // wait below.
    SharedResult<QGeoPositionInfo> outcome;
    QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated,
                     [outcome](const QGeoPositionInfo &info) mutable { outcome.setValue(info); });
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred,
                     [outcome](QGeoPositionInfoSource::Error error) mutable {
                         outcome.setError(std::make_exception_ptr(
                             StateError("Location service error " + std::to_string(int(error)))));
                     });
    // A refusal of access is remembered: from then on the app counts as denied for good.
    auto refusedFlag = std::make_shared<bool>(false);
    // The flag is shared rather than a plain local because the source, deleted later, can outlive
    // this coroutine's frame together with its handlers.
    QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred,
                     [refusedFlag](QGeoPositionInfoSource::Error error) {
                         if (error == QGeoPositionInfoSource::AccessError)
                             *refusedFlag = true;
                     });
    // Comes after the connections, so that a signal emitted during the call itself is not missed.
    source->requestUpdate(int(timeLimit.count()));

    QGeoPositionInfo info;
    try {
        auto waiting = outcome.wait();
        info = co_await waiting;
    } catch (...) {
        // Other errors, such as a timeout, leave the permission as it was, and the caller may try
        // again.
        if (*refusedFlag)
            accessRefused_ = true;
        throw;
    }
    if (!info.isValid())
        throw StateError("The location service gave no position");

    PlatformPosition position;
    position.latitude = info.coordinate().latitude();
    position.longitude = info.coordinate().longitude();
    // NaN marks an accuracy the service did not give; 0 would read as a perfect fix.
    position.horizontalAccuracy = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
        ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
        : qQNaN();
    position.mocked = false;
    co_return position;
}

} // namespace kuvra
