#pragma once

#include "ui/atoms/glyph.h"

namespace kuvra {

namespace attendanceIcons {
inline constexpr char16_t work = 0xE8F9;
inline constexpr char16_t home = 0xE88A;
inline constexpr char16_t login = 0xEA77;
inline constexpr char16_t logout = 0xE9BA;
inline constexpr char16_t flag = 0xE153;
} // namespace attendanceIcons

} // namespace kuvra
