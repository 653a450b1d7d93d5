#pragma once

#include "sync/errors.h"

namespace kuvra::renewer {

// What came from outside (the feed, the download, the archive) cannot be installed.
KUVRA_DECLARE_ERROR(ReleaseRejected)
// The updater cannot run in this copy of the program: no feed or release key was built in, or the
// program is not in an install root it may change.
KUVRA_DECLARE_ERROR(UpdaterUnavailable)

} // namespace kuvra::renewer
