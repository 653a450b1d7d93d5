#pragma once

#include <QString>

namespace kuvra {

// Whether the program at path lies in a folder "Kuvra Work" inside a folder "Kuvra Head", as it
// does when installed beside the Head; such a computer starts as a till. Either "/" or "\"
// separates the parts.
bool besideTheHead(const QString &path);

} // namespace kuvra
