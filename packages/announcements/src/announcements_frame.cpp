/*
 * Picks the failure message and the retry label, in that order, at each call.
 */
#include "announcements_frame.h"

#include "announcements_strings.h"

namespace kuvra::announcements {

WatchedTexts panelTexts()
{
    const AnnouncementsStrings &strings = announcementsStrings().current();
    return {strings.unreachable, strings.tryAgain};
}

} // namespace kuvra::announcements
