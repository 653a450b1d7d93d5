#pragma once

#include "errors.h"

namespace kuvra {

// A relay dial or join that did not pair. reachedRelay tells whether the relay itself answered
// (a status on the upgrade, or an open socket closed without pairing): a token offered to a
// relay that answered is spent, one that never got there can be offered again. busy marks an
// upgrade answered with 429 or 503.
class RelayUnavailable : public KuvraError {
public:
    explicit RelayUnavailable(std::string message, bool reachedRelay = false, bool busy = false)
        : KuvraError("RelayUnavailable", std::move(message)), reachedRelay_(reachedRelay), busy_(busy)
    {
    }

    bool reachedRelay() const noexcept { return reachedRelay_; }
    bool busy() const noexcept { return busy_; }

private:
    bool reachedRelay_;
    bool busy_;
};

} // namespace kuvra
