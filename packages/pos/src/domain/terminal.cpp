/*
 * Judges whether a terminal's open shifts look abandoned, from its last activity and a
 * caller-given limit.
 */
#include "pos/domain/terminal.h"

namespace kuvra {

bool TerminalAvailability::isStaleAt(const QDateTime &now, std::chrono::milliseconds staleAfter) const
{
    if (openShifts.isEmpty())
        return false;
    if (!lastActiveAt)
        return true;
    return lastActiveAt->msecsTo(now) > staleAfter.count();
}

} // namespace kuvra
