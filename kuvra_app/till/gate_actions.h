#pragma once

#include "pos/ports/pos_gate_action.h"
#include "pos_till/till_rejoin_page.h"

#include <QList>

#include <functional>
#include <memory>

namespace kuvra {

class LocalKiosk;
class TillSync;
class TillTerms;

// What the till's gate actions work with; all of it lives as long as the till runs.
struct TillGate {
    std::shared_ptr<LocalKiosk> kiosk;
    std::shared_ptr<TillTerms> terms;
    // The till's sync, for the rejoin screen.
    std::function<TillSync *()> sync;
    // Leaves the company and starts again.
    TillRejoinPage::LeaveAction leave;
};

// The buttons under the PIN pad: always "Attendance by PIN", which opens the attendance kiosk as
// a full page in a scope of its own (the till's kiosk, and the terms asked before a punch); and,
// while the company moves this till, "Re-enrol", which opens the rejoin screen.
QList<PosGateAction> tillGateActions(const TillGate &gate, bool moving);

} // namespace kuvra
