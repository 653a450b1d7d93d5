#pragma once

#include "ui/section/watched.h"

namespace kuvra {

// The words of the attendance screens' failure panel, in the attendance table's language.
WatchedTexts attendancePanelTexts();

} // namespace kuvra
