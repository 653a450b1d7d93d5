#pragma once

#include <QString>

namespace kuvra {

// What this computer runs as: a shop's till, or a person's workspace.
enum class KuvraMode { till, person };

// "KuvraMode.till" or "KuvraMode.person".
QString toString(KuvraMode mode);

// A till when it is enrolled as one or installed beside the Head (either suffices); a person's
// workspace otherwise.
KuvraMode chooseMode(bool besideTheHead, bool enrolled);

} // namespace kuvra
