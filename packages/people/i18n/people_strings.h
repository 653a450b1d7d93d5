#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

// The people section's texts: the directory, a person's page and its dialogs, and the Me page.
// %1, %2 stand for the names and times filled in.
struct PeopleStrings {
    Text people;
    Text addPerson;
    Text noLongerWorksHere;
    Text cancel;
    Text unreachable;
    Text tryAgain;
    struct {
        // Followed by the Head's message.
        Text notAllowed;
        // A command this computer did not sign: the user did not confirm it was them, or the
        // signing key could not be used. Nothing was sent.
        Text notConfirmed;
        Text cannotSign;
        // An answer from the Head that is not what was asked for.
        Text badAnswer;
    } errors;
    struct {
        Text owner;
        Text admin;
        // Followed by the branch's name.
        Text manager;
    } roles;
    struct {
        Text edit;
        // Followed by the day as the Head wrote it.
        Text leftOn;
        Text noBranch;
        Text roles;
        Text staffMember;
        Text change;
        Text ownerNote;
        Text phones;
        Text noPhones;
        Text revoked;
        Text inUse;
        Text revoke;
        Text enrolPhone;
        Text deactivate;
        Text deactivateQuestion;
        Text deactivateText;
    } person;
    struct {
        Text addPerson;
        Text editDetails;
        Text name;
        Text phoneNumber;
        Text email;
        Text branch;
        Text noBranch;
        Text save;
    } form;
    struct {
        Text rolesFor;
        Text otherRoles;
        Text otherRolesHint;
        Text note;
    } rolesForm;
    struct {
        Text title;
        Text intro;
        Text installStep;
        Text installHint;
        Text enrolStep;
        Text shortCode;
        // %1 the person's name, %2 the time the code stops working.
        Text shortCodeText;
        Text noShortCodes;
        Text copyCode;
        Text copyLink;
        Text done;
    } enrol;
    struct {
        Text me;
        Text notInList;
        Text myPhones;
        Text thisPhone;
    } me;
};

const StringTable<PeopleStrings> &peopleStrings();

} // namespace kuvra
