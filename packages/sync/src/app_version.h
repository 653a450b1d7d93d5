#pragma once

#include <QString>

namespace kuvra {

// Compares dotted app versions part by part as integers: negative when a is older than b, 0 when
// they are the same version, positive when a is newer. A part that is not a decimal number counts
// as 0, as does a missing one, so 1.10 is newer than 1.9 and 1.2 equals 1.2.0.
int compareAppVersions(const QString &a, const QString &b);

} // namespace kuvra
