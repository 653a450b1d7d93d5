/*
 * Derives the stage, cashier first, so a shift without a cashier still gives enterPin.
 */
#include "pos/application/pos_session.h"

namespace kuvra {

PosStage PosSession::stage() const
{
    if (!cashier)
        return PosStage::enterPin;
    if (!shift || shift->status != ShiftStatus::open)
        return PosStage::openShift;
    return PosStage::ready;
}

} // namespace kuvra
