#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <map>
#include <optional>
#include <string>

namespace kuvra {

// The processor architecture this program runs on, as Qt names it ("x86_64", "arm64", ...).
QString hostArch();

// The app version a device reports to the Head. Person mode sends it with its Head information
// call; the till keeps it on its terminal row and compares the stored text with encode() to
// decide whether to write again, so the text form must not change from one run to the next.
struct DeviceVersion {
    QString app = QStringLiteral("kuvra");
    QString version;
    std::optional<QString> build;
    QString platform = QStringLiteral("linux");
    QString arch;
    // Versions of the replicated data formats the device understands, by name.
    std::map<QString, QString> data;
    // The version the device ran before it was moved back to this one. Nothing sets it yet.
    std::optional<QString> wentBackFrom;

    // Keys in the order app, version, build, platform, arch, data, wentBackFrom; "build" only
    // when there is one and not empty, "data" only when not empty, "wentBackFrom" only when set.
    nlohmann::ordered_json toJson() const;
    // toJson() as compact JSON text.
    std::string encode() const;

    bool operator==(const DeviceVersion &other) const = default;
};

} // namespace kuvra
