#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

// The person workspace's texts, Indonesian first.
struct KuvraStrings {
    // The label this computer gives itself when it enrols as an owner's device.
    Text deviceLabel;
    // The one notification shown when a background catch-up could not read the notices.
    struct {
        Text title;
        Text body;
    } fallbackNotice;
    // The card of the backup copy kept on this computer.
    struct {
        Text title;
        Text none;
        // %1 is the backup's date and time.
        Text kept;
        Text save;
    } backupCopy;
    // The back office: the link on its refusal page and the refusal texts, by the Head's code.
    struct {
        Text retry;
        Text noBackOffice;
        Text notRunning;
        // Followed by the Head's own message.
        Text refused;
        Text unreachable;
        Text opening;
        Text cannotOpen;
    } backOffice;

    // The workspace's frame: the page of a phase that failed, the connecting screen, the tabs and
    // the update banners, the Head section's label and the terms line of a person's page.
    struct {
        Text title;
        Text tryAgain;
    } error;
    struct {
        Text connecting;
        Text more;
        Text phone;
        Text backOffice;
        // %1 the oldest version the Head still serves.
        Text tooOld;
        // %1 the newest version.
        Text newer;
        Text headSection;
    } shell;
    struct {
        // %1 the version, %2 the date.
        Text accepted;
        // %1 the version.
        Text notAccepted;
    } personTerms;
};

const StringTable<KuvraStrings> &kuvraStrings();

} // namespace kuvra
