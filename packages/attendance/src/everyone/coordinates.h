#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace kuvra {

// Millionths of a degree as degrees in the shortest fixed-point form that reads back to the same
// value, a whole number keeping ".0": 7000000 "7.0", 1 "0.000001", -7257500 "-7.2575".
QString degreesText(std::int64_t e6);

// "latitude, longitude" as millionths of a degree: exactly two decimal numbers (a sign, digits
// with an optional fraction, an optional exponent) split at ",", blanks around each allowed. No
// range is checked. Nothing for any other text, or for a number that is not finite.
std::optional<std::pair<std::int64_t, std::int64_t>> parseCoordinates(const QString &text);

// A decimal integer, a sign allowed, blanks around it allowed; nothing for any other text.
std::optional<std::int64_t> parseWholeNumber(const QString &text);

} // namespace kuvra
