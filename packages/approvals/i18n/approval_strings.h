#pragma once

#include "core/i18n/string_table.h"

namespace kuvra::approvals {

// The approval screens' texts, Indonesian first. The root holds the section's title and the
// texts that every screen shares; each node holds one screen's or one kind of value's texts.
struct ApprovalStrings {
    Text title;
    Text unreachable;
    Text tryAgain;
    Text system;
    Text head;
    Text yes;
    Text no;
    // Labels by status wire text; request steps share them with requests.
    struct {
        Text pending;
        Text inProgress;
        Text approved;
        Text rejected;
        Text cancelled;
        Text expired;
        Text delegated;
        Text skipped;
    } status;
    // The verbs of a request's history, by action type.
    struct {
        Text submitted;
        Text approved;
        Text rejected;
        Text delegated;
        Text escalated;
        Text cancelled;
        Text commented;
        Text reminded;
        Text skipped;
        Text expired;
    } action;
    struct {
        Text from;
        Text step;
        Text of;
        Text separator;
        Text details;
        Text steps;
        Text history;
        Text comment;
        Text cancelRequest;
        Text delegate;
        Text reject;
        Text approve;
        Text reason;
        Text close;
        Text send;
        Text decisionRecorded;
        Text promptApprove;
        Text promptReject;
        Text promptDelegate;
        Text delegateTo;
        Text notWaiting;
    } request;
    struct {
        Text asRecorded;
        Text commentsOptional;
    } sheet;
};

const StringTable<ApprovalStrings> &approvalStringTable();
// The table in the language set at start-up.
const ApprovalStrings &approvalStrings();

} // namespace kuvra::approvals
