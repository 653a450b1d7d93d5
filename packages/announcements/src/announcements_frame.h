#pragma once

#include "ui/section/watched.h"

namespace kuvra::announcements {

// The words of the announcements screens' failure panel, in the table's language.
WatchedTexts panelTexts();

} // namespace kuvra::announcements
