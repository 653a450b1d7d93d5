#include "device_version.h"

#include <QSysInfo>

namespace kuvra {

QString hostArch() { return QSysInfo::currentCpuArchitecture(); }

// Keys stay in the order they are inserted here, and data is a sorted map, so equal values give
// the same text however data was filled.
nlohmann::ordered_json DeviceVersion::toJson() const
{
    nlohmann::ordered_json json;
    json["app"] = app.toStdString();
    json["version"] = version.toStdString();
    if (build && !build->isEmpty())
        json["build"] = build->toStdString();
    json["platform"] = platform.toStdString();
    json["arch"] = arch.toStdString();
    if (!data.empty()) {
        nlohmann::ordered_json formats = nlohmann::ordered_json::object();
        for (const auto &[name, formatVersion] : data)
            formats[name.toStdString()] = formatVersion.toStdString();
        json["data"] = std::move(formats);
    }
    // Unlike build, an empty string that is set is still written.
    if (wentBackFrom)
        json["wentBackFrom"] = wentBackFrom->toStdString();
    return json;
}

std::string DeviceVersion::encode() const { return toJson().dump(); }

} // namespace kuvra
