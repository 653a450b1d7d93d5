#pragma once

#include <QDateTime>
#include <QString>

namespace kuvra {

// The time of day in local time, "HH.mm": "19.05", "00.05".
QString formatClockTime(const QDateTime &time);

// When a shift started, both moments in local time: "Hari ini, 08.30" / "Today, 08.30" on now's
// calendar day, else "7 Mar, 08.30" with the month named in the app language; never a year.
QString formatShiftStart(const QDateTime &start, const QDateTime &now);

} // namespace kuvra
