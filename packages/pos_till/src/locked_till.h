#pragma once

#include "sigilbox/sigilbox.h"

class QWidget;

namespace kuvra {

class RequireScreenLock;

// The till's screen, usable only once the computer has a screen lock: the till holds company
// data and keys. The wrapper takes screen as its child.
RequireScreenLock *lockedTill(QWidget *screen, Sigilbox keys = Sigilbox::shared());

} // namespace kuvra
