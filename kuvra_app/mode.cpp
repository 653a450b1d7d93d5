/*
 * Derives the mode from two facts, person only when both are false, and names it as text.
 */
#include "mode.h"

namespace kuvra {

QString toString(KuvraMode mode)
{
    return mode == KuvraMode::till ? QStringLiteral("KuvraMode.till") : QStringLiteral("KuvraMode.person");
}

KuvraMode chooseMode(bool besideTheHead, bool enrolled)
{
    return besideTheHead || enrolled ? KuvraMode::till : KuvraMode::person;
}

} // namespace kuvra
