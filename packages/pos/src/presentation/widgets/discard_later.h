#pragma once

class QWidget;

namespace kuvra {

// Takes widget off the screen and out of its parent at once, so that nothing finds it any more,
// and deletes it from the event loop: it may be the control whose handler is running.
void discardLater(QWidget *widget);

} // namespace kuvra
