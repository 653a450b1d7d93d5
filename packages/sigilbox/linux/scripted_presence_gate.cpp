/*
 * Logs the reason, then completes without suspending: the oldest scripted outcome is used up, or
 * approval is given when none remain.
 */
#include "scripted_presence_gate.h"

namespace kuvra::sigilbox {

QCoro::Task<PresenceOutcome> ScriptedPresenceGate::confirm(QString reason)
{
    asked_ << reason;
    if (script_.empty())
        co_return PresenceOutcome{PresenceOutcome::Kind::Approved, {}};
    PresenceOutcome outcome = std::move(script_.front());
    script_.pop_front();
    co_return outcome;
}

} // namespace kuvra::sigilbox
