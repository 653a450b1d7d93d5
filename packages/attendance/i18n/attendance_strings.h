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
    // The person's own correction and overtime requests.
    struct {
        Text title;
        Text request;
        Text correction;
        Text overtime;
        Text empty;
        // %1 the Head's "at" text, %2 the minutes.
        Text overtimeRow;
        // %1 the punch label, %2 the moment.
        Text correctionRow;
        Text change;
        Text reason;
        Text duration;
        Text minutes;
        Text send;
        struct {
            Text pending;
            Text approved;
            Text rejected;
            Text cancelled;
            Text expired;
            Text failed;
        } status;
    } requests;
    // The attendance report of a period and its CSV exports.
    struct {
        Text title;
        Text exportCsv;
        Text period;
        Text empty;
        // %1 whole hours, %2 the minutes left over.
        Text worked;
        // %1 the number of punches to check.
        Text toCheck;
        Text exportRequests;
        Text download;
        Text exportHistory;
        // After an export the owner must approve first.
        Text exportHeld;
        // %1 the number of rows.
        Text rowsInCsv;
        Text logged;
        Text copyCsv;
        Text done;
        struct {
            // %1 the moment until which it can be downloaded.
            Text approved;
            Text refused;
            Text taken;
            Text expired;
            Text waiting;
        } askStatus;
    } report;
};

const StringTable<AttendanceStrings> &attendanceStrings();

} // namespace kuvra
