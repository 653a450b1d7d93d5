#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

struct AttendanceStrings {
    Text clockIn;
    Text clockOut;
    Text cancel;
    struct {
        Text offline;
        Text outside;
        Text inaccurate;
        Text mocked;
        Text noLocation;
    } flags;
    struct {
        Text title;
        Text atWork;
        Text clockedOut;
        Text empty;
        Text pinLabel;
        Text punchIn;
        Text punchOut;
        // %1 the name, %2 the time of day.
        Text greetingIn;
        Text greetingOut;
        Text wrongPin;
        // %1 the time of day.
        Text locked;
        Text notRecorded;
    } kiosk;
    // The failure panel of the attendance screens' watched views.
    Text unreachable;
    Text tryAgain;
    // The clock page and its punch rows.
    Text title;
    Text atWork;
    Text notClockedIn;
    Text clockInButton;
    Text clockOutButton;
    Text empty;
    Text noPosition;
    Text waiting;
    Text viaRelay;
    // %1 the moment, %2 the Head's message.
    Text refused;
    // Followed by the failure's text.
    Text notSaved;
    struct {
        Text title;
        Text explanation;
        Text refuse;
        Text agree;
    } consent;
    // Everyone's attendance and the pages a manager opens from it.
    Text everyone;
    Text more;
    Text emptyWeek;
    // %1 the number of flagged punches.
    Text toCheck;
    Text save;
    struct {
        Text title;
        Text explanation;
        Text noBranch;
        Text noPin;
        Text hasPin;
        Text setPin;
        Text deletePin;
        // Followed by the person's name.
        Text dialogTitle;
        Text pinLabel;
        Text help;
    } pins;
    struct {
        Text title;
        Text add;
        Text edit;
        Text empty;
        Text allBranches;
        // %1 the radius in metres.
        Text radius;
        Text notInUse;
        Text offlineLimit;
        // %1 the limit in hours.
        Text hours;
        Text change;
        Text requireLocation;
        Text name;
        Text coordinates;
        Text coordinatesHelp;
        Text useThisPhone;
        Text radiusLabel;
        Text metres;
        Text branch;
        Text inUse;
        Text hoursUnit;
    } locations;
    struct {
        Text title;
        // %1 a count.
        Text atWork;
        // %1 the moment.
        Text inSince;
        Text clockedOut;
        Text notClockedIn;
    } board;
};

const StringTable<AttendanceStrings> &attendanceStrings();

} // namespace kuvra
