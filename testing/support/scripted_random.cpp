/*
 * Takes bytes from the script while any are left, then from a counter that wraps after 255; both
 * continue across calls.
 */
#include "support/scripted_random.h"

namespace kuvra::testing {

QByteArray ScriptedRandom::bytes(qsizetype count)
{
    QByteArray out;
    out.reserve(count);
    while (out.size() < count) {
        if (position_ < script_.size())
            out.append(script_.at(position_++));
        else
            out.append(static_cast<char>(counter_++));
    }
    return out;
}

} // namespace kuvra::testing
