#pragma once

namespace kuvra::pos_icons {

// Code points of the icon font's glyphs that the sales screens show.
inline constexpr char16_t cloudSync = 0xEB5A;
inline constexpr char16_t questionMark = 0xE8FD;
inline constexpr char16_t checkCircle = 0xE86C;
inline constexpr char16_t hourglass = 0xE88B;
inline constexpr char16_t pauseCircle = 0xE1A2;
inline constexpr char16_t block = 0xE14B;
inline constexpr char16_t linkOff = 0xE16F;
inline constexpr char16_t wifiOff = 0xE648;
inline constexpr char16_t lock = 0xE897;
inline constexpr char16_t errorOutline = 0xE001;
inline constexpr char16_t person = 0xE7FD;
inline constexpr char16_t personOff = 0xE510;
inline constexpr char16_t backspace = 0xE14A;

} // namespace kuvra::pos_icons
