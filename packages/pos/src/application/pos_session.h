#pragma once

#include "pos/domain/cashier.h"
#include "pos/domain/shift.h"

#include <optional>

namespace kuvra {

// The stage that picks the sales screen: the PIN screen, the open-shift screen or the register.
enum class PosStage { enterPin, openShift, ready };

// Who is working at the till and in which shift. Held as a shared immutable value: every change
// makes a new one, so holders compare sessions by identity.
struct PosSession {
    std::optional<Cashier> cashier;
    std::optional<Shift> shift;

    // enterPin without a cashier; openShift without a shift or with one that is not open; ready
    // otherwise.
    PosStage stage() const;

    std::optional<QString> shiftId() const { return shift ? std::optional<QString>(shift->id) : std::nullopt; }
    std::optional<QString> cashierId() const { return cashier ? std::optional<QString>(cashier->id) : std::nullopt; }

    bool operator==(const PosSession &) const = default;
};

} // namespace kuvra
