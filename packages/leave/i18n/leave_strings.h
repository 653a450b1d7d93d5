/*
 * Declares the texts of the leave screens as one struct, filled by position in leave_strings.cpp,
 * so adding, moving or removing a field means the same change in each language there.
 */
#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

struct LeaveStrings {
    Text leave;
    Text askForLeave;
    // %1 the days left.
    Text daysLeft;
    Text myRequests;
    Text noRequests;
    // %1 the days of a request.
    Text days;
    Text holidays;
    Text unreachable;
    Text tryAgain;
    Text cancel;
    Text save;
    // The groups give their fields a scope of their own: holidays exists both at the top level and
    // in admin, as two separate texts.
    struct {
        Text pending;
        Text approved;
        Text rejected;
        Text cancelled;
        Text expired;
        Text notSubmitted;
    } status;
    struct {
        Text leaveType;
        Text pickDates;
        Text halfDay;
        Text reason;
        Text send;
    } form;
    struct {
        Text everyonesLeave;
        Text requests;
        Text types;
        Text holidays;
        Text noLimit;
        // %1 the days a year.
        Text daysAYear;
        Text unpaid;
        Text notInUse;
        Text addLeaveType;
        Text holidaysNote;
        Text remove;
        Text addHoliday;
        Text editLeaveType;
        Text name;
        Text daysAYearLabel;
        // Explains the value 0, which stands for no yearly limit.
        Text daysAYearHint;
        Text paid;
        Text inUse;
        Text holidayName;
    } admin;
};

const StringTable<LeaveStrings> &leaveStrings();

} // namespace kuvra
