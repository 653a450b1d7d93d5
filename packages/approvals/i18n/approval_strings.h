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
    struct {
        Text inbox;
        Text requests;
        Text flows;
        Text delegates;
        Text approvers;
    } tabs;
    // A tab's text when its list is empty.
    struct {
        Text inbox;
        Text requests;
        Text flows;
        Text delegates;
        Text approvers;
    } empty;
    // The flows tab and the flow editor's page.
    struct {
        Text add;
        Text edit;
        // A flow's step count: before and after the number.
        Text countBefore;
        Text countAfter;
        Text inactive;
        Text deleteFlow;
        Text save;
        Text name;
        Text change;
        Text active;
        Text sequential;
        Text requireAll;
        Text selfApproval;
        Text timeout;
        Text autoApprove;
        Text onReject;
        // By OnRejectAction, in its order.
        struct {
            Text rejectAll;
            Text stop;
            Text backToPrevious;
            Text backToStart;
            Text continueFlow;
        } onRejectModes;
        Text steps;
        Text addStep;
        Text rules;
        Text addRule;
        Text firstStep;
    } flows;
    // A step card of the flow editor.
    struct {
        Text name;
        Text remove;
        Text approver;
        struct {
            Text role;
            Text user;
            Text nodeManager;
        } approverTypes;
        Text role;
        Text quorum;
        Text timeout;
        Text reminder;
        Text escalation;
        Text canDelegate;
        Text canSkip;
    } step;
    // A rule card and the condition row of the flow editor.
    struct {
        Text when;
        Text remove;
        Text then;
        struct {
            Text addStep;
            Text skipStep;
            Text routeTo;
            Text requireApprover;
        } actions;
        Text stepNumber;
        Text field;
        Text comparison;
        Text value;
        struct {
            Text eq;
            Text ne;
            Text gt;
            Text gte;
            Text lt;
            Text lte;
        } operators;
    } rule;
    // The delegates tab and the delegate dialog.
    struct {
        Text name;
        Text until;
        Text allFlows;
        Text remove;
        Text delegate;
        Text flow;
        Text fromField;
        Text untilField;
        Text reason;
        Text cancel;
        Text save;
    } delegates;
    // The approvers tab and the approver dialog.
    struct {
        Text asking;
        Text make;
        Text heading;
        Text roles;
        Text canAppoint;
        // The key's prompt: before and after the name.
        Text promptBefore;
        Text promptAfter;
        Text cancel;
        Text save;
    } approvers;
};

const StringTable<ApprovalStrings> &approvalStringTable();
// The table in the language set at start-up.
const ApprovalStrings &approvalStrings();

} // namespace kuvra::approvals
