#pragma once

#include "updates/device_version.h"

#include <QString>

#include <functional>
#include <optional>

namespace kuvra {

// What the build says of the app: its version and its build number ("" when it has none).
struct PackageInfo {
    QString version;
    QString build;
};

// This build's package information, as configured.
PackageInfo packageInfo();

// The version this app reports: "kuvra", the package's version and build (none when the build
// is empty), the platform it runs on and its architecture, and no data. None when the package
// information cannot be read.
std::optional<DeviceVersion> kuvraVersion();
std::optional<DeviceVersion> kuvraVersion(const std::function<PackageInfo()> &readPackage);

} // namespace kuvra
