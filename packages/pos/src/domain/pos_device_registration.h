#pragma once

#include "pos/domain/pos_enums.h"
#include "pos/domain/value_copy.h"

namespace kuvra {

// Where this device's registration stands, and the terminal it is registered as.
struct PosDeviceRegistration {
    PosDeviceState state = PosDeviceState::unknown;
    QString terminalId;
    QString terminalCode;
    QString terminalName;

    bool operator==(const PosDeviceRegistration &) const = default;
    POS_WITH(State, state)
    POS_WITH(TerminalId, terminalId)
    POS_WITH(TerminalCode, terminalCode)
    POS_WITH(TerminalName, terminalName)
};

} // namespace kuvra
