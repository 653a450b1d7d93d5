#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <chrono>

namespace kuvra {

// The daily window in which the Head may install updates: from (included) to (not included), in
// minutes after midnight on the clock that runs offset ahead of UTC. A window whose start is
// after its end runs past midnight; one whose ends are equal covers the whole day.
struct QuietHours {
    int from = 120;
    int to = 300;
    std::chrono::minutes offset{0};

    // "from" and "to" are taken when they are integers from 0 to 1439; anything else (missing,
    // another kind, out of range) gives that field's default. "offset" is whole minutes when an
    // integer and 0 when missing or null; any other kind fails with TypeError, as does a value
    // that is not an object.
    static QuietHours fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;

    // Whether the moment's minute of the day on the window's clock (seconds ignored) lies in it.
    bool contains(const QDateTime &moment) const;

    bool operator==(const QuietHours &other) const = default;
};

} // namespace kuvra
