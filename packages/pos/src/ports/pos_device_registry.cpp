/*
 * Answers both registry operations from one registration built in the constructor and not changed
 * afterwards, so enroll() and current() give equal results, and neither coroutine waits for
 * anything before it finishes.
 */
#include "pos/ports/pos_device_registry.h"

namespace kuvra {

ImmediateDeviceRegistry::ImmediateDeviceRegistry(QString terminalId, QString terminalCode, QString terminalName,
                                                 PosDeviceState state)
    : registration_{state, std::move(terminalId), std::move(terminalCode), std::move(terminalName)}
{
}

// Copies: co_return moves from a member it is given.
QCoro::Task<PosDeviceRegistration> ImmediateDeviceRegistry::enroll() { co_return PosDeviceRegistration(registration_); }

QCoro::Task<PosDeviceRegistration> ImmediateDeviceRegistry::current() { co_return PosDeviceRegistration(registration_); }

} // namespace kuvra
