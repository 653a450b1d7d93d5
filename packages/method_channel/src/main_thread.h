#pragma once

#include <functional>

namespace kuvra {

// Runs work later on the thread of the application object, from whichever thread asks. Without
// an application object there is no main loop to run it, and the work is dropped with a warning.
void postToMainThread(std::function<void()> work);

} // namespace kuvra
