/*
 * Names the icon glyphs as compile-time constants, so that widgets such as the cart panel pass a
 * name and not a number. Each value lies in Unicode's private use area and fits one char16_t, so
 * no surrogate pair is needed; only the icon font gives these codes a picture.
 */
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
inline constexpr char16_t search = 0xE8B6;
inline constexpr char16_t close = 0xE5CD;
inline constexpr char16_t barcodeScanner = 0xF206;
inline constexpr char16_t box = 0xE1A1;
// The same code point as shoppingCart below: the two draw one glyph, and a switch could not have a
// case for both.
inline constexpr char16_t cart = 0xE8CC;
inline constexpr char16_t tag = 0xE54E;
inline constexpr char16_t chevronUp = 0xE5CE;
inline constexpr char16_t chevronDown = 0xE5CF;
inline constexpr char16_t add = 0xE145;
// The minus of the quantity buttons; the icon behind a tile swiped away is deleteOutline.
inline constexpr char16_t remove = 0xE15B;
inline constexpr char16_t deleteOutline = 0xE92E;
// One letter away from payments, which is another glyph; the pay button uses this one.
inline constexpr char16_t payment = 0xE8A1;
inline constexpr char16_t shield = 0xE9E0;
inline constexpr char16_t replay = 0xE042;
inline constexpr char16_t arrowForward = 0xE5C8;
inline constexpr char16_t warning = 0xE002;
inline constexpr char16_t payments = 0xEF63;
inline constexpr char16_t desktop = 0xE30C;
inline constexpr char16_t store = 0xE8D1;
inline constexpr char16_t schedule = 0xE8B5;
inline constexpr char16_t wallet = 0xE850;
inline constexpr char16_t receipt = 0xEF6E;
inline constexpr char16_t print = 0xE8AD;
inline constexpr char16_t shoppingCart = 0xE8CC;
inline constexpr char16_t trendingUp = 0xE8E5;
inline constexpr char16_t trendingDown = 0xE8E3;
inline constexpr char16_t creditCard = 0xE870;
inline constexpr char16_t qrCode = 0xEF6B;
inline constexpr char16_t logout = 0xE9BA;

} // namespace kuvra::pos_icons
