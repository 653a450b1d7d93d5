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
};

const StringTable<KuvraStrings> &kuvraStrings();

} // namespace kuvra
