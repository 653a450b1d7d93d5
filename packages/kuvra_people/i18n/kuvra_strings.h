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
        // The close button of an update banner.
        Text closeBanner;
    } shell;
    struct {
        // %1 the version, %2 the date.
        Text accepted;
        // %1 the version.
        Text notAccepted;
    } personTerms;
    // The Head page and, within it, the updates card.
    struct {
        Text title;
        Text hqHead;
        Text branchHead;
        Text runsAsRoot;
        Text dataNotEncrypted;
        Text vaultNotSealed;
        Text pendingChanges;
        Text enrolDevice;
        // Followed by the branch name.
        Text tillFor;
        Text branchHeadFor;
        Text copyCode;
        Text copyLink;
        Text devices;
        Text revoked;
        // Followed by the time.
        Text lastSeen;
        Text revoke;
        Text backups;
        // Followed by the time.
        Text lastBackup;
        Text noBackup;
        Text backUpNow;
        Text settings;
        Text relay;
        Text none;
        Text cancel;
        Text save;
        Text security;
        Text changeSecret;
        Text changeSecretWhy;
        Text endSecret;
        Text announceMove;
        Text announceMoveWhy;
        Text moveNow;
        Text newOwnerPhone;
        // %1 is the lost phone's device id.
        Text ownerPhoneLost;
        Text signedWithSheets;
        Text waitingForOwner;
        Text backupNotWritten;
        Text backupWritten;
        Text alreadyWaiting;
        Text reload;
        // The updates card.
        struct {
            Text title;
            // Followed by the version.
            Text headVersion;
            Text notSelfUpdating;
            Text noApprovalKey;
            Text feedStale;
            Text automatic;
            Text automaticHint;
            Text pause;
            Text pauseHint;
            // Followed by the start, an en dash and the end.
            Text installs;
            // %1 is the version.
            Text versionAvailable;
            Text forTills;
            Text ready;
            Text installFailed;
            Text installing;
            Text waitsApproval;
            Text waitsTerms;
            // Followed by the day and a full stop.
            Text waitsHold;
            Text waitsRollout;
            Text waitsPaused;
            Text waitsHeld;
            Text waitsBlocked;
            Text waitsCutOff;
            // Followed by a space and the quiet line.
            Text waitsQuiet;
            // Followed by the percentage and "%".
            Text downloading;
            // Followed by the device's name.
            Text shiftOpen;
            // Followed by the device id.
            Text device;
            Text updateFirst;
            // %1 is the data version.
            Text needsData;
            // %1 is the app version.
            Text needsVersion;
            Text notReported;
            Text bringsTerms;
            Text companyTerms;
            Text userTerms;
            Text read;
            Text close;
            Text installNow;
            Text skip;
            Text approveInstall;
            // %1 is the number of devices left behind.
            Text approveLeaving;
            Text cancel;
            Text termsQuestion;
            Text lastDeclined;
            Text lastFailed;
            Text lastBackup;
            Text lastNoArtifact;
            Text checkForUpdates;
            // Followed by the reason.
            Text failed;
            Text noKey;
            // Followed by the version.
            Text approvePrompt;
            Text automaticPrompt;
            Text quietStart;
            Text quietEnd;
        } updates;
    } head;
    // The welcome page, where this computer enrols, and its error texts.
    struct {
        Text title;
        Text intro;
        Text getCode;
        Text scan;
        Text codeLabel;
        Text connect;
        Text haveShortCode;
        Text shortCodeExplained;
        Text shortCodeLabel;
        Text join;
        Text ownerKeys;
        Text tillCode;
        Text notACode;
        Text refused;
        Text headUnreachable;
        // %1 is the character that no short code has.
        Text badCharacter;
        Text notEight;
        Text wrongCode;
        Text codeGone;
        Text relayBusy;
        Text relayUnreachable;
    } welcome;
    // The page that makes the owner's keys before a server Head is set up.
    struct {
        Text title;
        Text intro;
        Text copy;
        Text after;
        Text back;
    } ownerKeys;
    // The gate in front of the workspace while terms are still to accept.
    struct {
        Text ownerIntro;
        Text personIntro;
        Text notConnected;
        Text notAccepted;
        Text notAcceptedText;
        Text readAgain;
        Text leave;
    } termsGate;
    // The "This phone" page, its panels and the pages it opens.
    struct {
        Text company;
        Text connectedViaRelay;
        Text connected;
        Text unreachable;
        Text tryAgain;
        // %1 is the device id.
        Text device;
        Text cancel;
        struct {
            Text owner;
            Text admin;
            Text staff;
            Text approves;
            Text doesNotApprove;
        } role;
        struct {
            Text signIn;
            Text signInSubtitle;
            Text forSomeoneElse;
            Text forSomeoneElseSubtitle;
            Text codeInstruction;
            Text newCode;
            // %1 is the expiry's time of day.
            Text validUntil;
            Text handOverValidUntil;
            Text inviteInstruction;
            Text person;
            Text waiting;
            Text notApproved;
        } browser;
        struct {
            Text title;
            Text subtitle;
            Text none;
            Text headScreen;
            Text separator;
            // The QDate format of an entry's day, in this language's short form.
            Text dateFormat;
        } access;
        struct {
            Text title;
            Text viaRelay;
            Text noRelay;
        } wakeUps;
        struct {
            Text title;
            Text keepAll;
            // %1 is the number.
            Text months;
            Text yearsAfterLeaving;
            // %1 and %2 are the two periods.
            Text summary;
            Text pending;
            Text explanation;
            Text keepAttendance;
            Text keepLeavers;
            // %1 people, %2 records, %3 approval requests.
            Text deletedNow;
            // %1 is the number of open requests kept.
            Text openKept;
            Text backupsNote;
            Text save;
        } retention;
        struct {
            Text title;
            // %1 is the label, %2 the branch name.
            Text forBranch;
            Text fingerprint;
            Text decline;
            Text certify;
            Text confirmTitle;
            // %1 is the fingerprint, %2 the branch name.
            Text confirmText;
            Text noApprovalKey;
            // %1 is the label.
            Text prompt;
            Text failed;
            Text askText;
            Text waiting;
            Text ask;
            Text noKeyStore;
        } branchHeads;
        struct {
            Text title;
            Text text;
            Text reEnrol;
            Text confirmTitle;
            Text confirmText;
        } moving;
        struct {
            Text title;
            Text subtitle;
            Text confirmTitle;
            Text confirmText;
            Text leave;
        } leave;
    } phone;
};

const StringTable<KuvraStrings> &kuvraStrings();

} // namespace kuvra
