/*
 * Picks the failure panel's two texts from whichever strings are current at the call.
 */
#include "attendance_frame.h"

#include "attendance_strings.h"

namespace kuvra {

WatchedTexts attendancePanelTexts()
{
    const AttendanceStrings &strings = attendanceStrings().current();
    return {strings.unreachable, strings.tryAgain};
}

} // namespace kuvra
