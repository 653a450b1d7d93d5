#pragma once

#include "announcements/admin_page.h"
#include "announcements/announcements_backend.h"
#include "announcements/unread_count.h"

#include "section_head/section_screens.h"

#include "support/run_task.h"

namespace kuvra::testing {

// The announcements section's screens over the owner's link to the test Head.
class AnnouncementScreens : public SectionScreens {
protected:
    void TearDown() override;

    // Builds the window around root (made by the caller, not yet shown) and shows it.
    void start(QWidget *root, bool canManage = true, bool withCount = false);

    std::shared_ptr<announcements::AnnouncementsBackend> backend;
    std::shared_ptr<announcements::UnreadCount> count;
};

// A post as the Head sends it in the feed and in the administration list.
Json post(const char *id, const char *title, Json extra = Json::object());

} // namespace kuvra::testing
