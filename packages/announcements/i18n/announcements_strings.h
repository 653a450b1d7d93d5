#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

struct AnnouncementsStrings {
    Text news;
    Text noNews;
    Text from;
    Text validUntil;
    Text unreachable;
    Text tryAgain;
    Text cancel;
    // Read after a row's details by assistive technology: what the row's look shows.
    Text unread;
    Text pinned;
    struct {
        Text announcements;
        Text refresh;
        Text write;
        Text editDraft;
        Text draft;
        Text archived;
        Text ended;
        // %1 how many read it, %2 how many should.
        Text readBy;
        Text publish;
        Text remove;
        Text unpin;
        Text pin;
        Text archive;
        Text whoNeedsToRead;
        Text notReadYet;
    } admin;
    struct {
        Text title;
        Text message;
        Text audience;
        Text ends;
        Text noEndDate;
        Text removeEndDate;
        Text pin;
        Text saveDraft;
        Text publish;
    } form;
    struct {
        Text everyone;
        // %1 the branch's label.
        Text branch;
    } audience;
    struct {
        Text admin;
        // %1 the branch's label.
        Text managerOf;
    } roles;
};

const StringTable<AnnouncementsStrings> &announcementsStrings();

} // namespace kuvra
