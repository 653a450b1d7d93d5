#pragma once

#include "sync/clock.h"
#include "core/providers/provider.h"
#include "ui/section/section_list.h"
#include "ui/section/watched.h"

namespace kuvra::expense {

// The words of the expense screens' failure panel, in the table's language.
WatchedTexts panelTexts();

// The "now" of the expense screens: the day a claim starts at and the bounds of its picker. The system clock unless overridden.
extern const Provider<Clock> expenseClockProvider;

// Code points of the icon font used by these screens.
namespace icons {
inline constexpr char16_t beach = 0xEB3E;
inline constexpr char16_t group = 0xE7EF;
inline constexpr char16_t add = 0xE145;
inline constexpr char16_t receipt = 0xE8B0;
inline constexpr char16_t calendar = 0xE935;
inline constexpr char16_t bin = 0xE872;
inline constexpr char16_t check = 0xE5CA;
inline constexpr char16_t addPhoto = 0xE439;
inline constexpr char16_t image = 0xE3F4;
} // namespace icons

} // namespace kuvra::expense
