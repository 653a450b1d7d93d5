/*
 * Gives the attendance widgets their icons as single UTF-16 code units from the Unicode private
 * use area, which show as symbols only in a font that assigns them glyphs.
 */
#pragma once

#include "ui/atoms/glyph.h"

namespace kuvra {

namespace attendanceIcons {
inline constexpr char16_t work = 0xE8F9;
inline constexpr char16_t home = 0xE88A;
inline constexpr char16_t login = 0xEA77;
inline constexpr char16_t logout = 0xE9BA;
inline constexpr char16_t flag = 0xE153;
inline constexpr char16_t group = 0xE7EF;
inline constexpr char16_t place = 0xE55F;
inline constexpr char16_t addLocation = 0xE567;
inline constexpr char16_t myLocation = 0xE55C;
inline constexpr char16_t moreVertical = 0xE5D4;
inline constexpr char16_t question = 0xE8FD;
} // namespace attendanceIcons

} // namespace kuvra
