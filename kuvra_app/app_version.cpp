/*
 * Turns the version and build number compiled into the app into the version it reports. The
 * overload taking a function does the work, so package information can also come from elsewhere.
 */
#include "app_version.h"

#include "kuvra_app/build_info.h"

#include "sync/errors.h"

#include <QDebug>

namespace kuvra {

PackageInfo packageInfo()
{
    return {QStringLiteral(KUVRA_APP_VERSION), QStringLiteral(KUVRA_APP_BUILD)};
}

std::optional<DeviceVersion> kuvraVersion() { return kuvraVersion(packageInfo); }

std::optional<DeviceVersion> kuvraVersion(const std::function<PackageInfo()> &readPackage)
{
    try {
        const PackageInfo package = readPackage();
        // Thrown to reach the catch below, where an empty version ends like a failed read: logged,
        // with nullopt returned.
        if (package.version.isEmpty())
            throw StateError("The app has no version");
        DeviceVersion version;
        version.app = QStringLiteral("kuvra");
        version.version = package.version;
        if (!package.build.isEmpty())
            version.build = package.build;
        version.platform = QStringLiteral("linux");
        version.arch = hostArch();
        return version;
    } catch (const std::exception &e) {
        qDebug() << "The app's version could not be read:" << e.what();
        return std::nullopt;
    }
}

} // namespace kuvra
