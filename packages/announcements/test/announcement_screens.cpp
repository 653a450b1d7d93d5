#include "announcement_screens.h"

namespace kuvra::testing {

void AnnouncementScreens::TearDown()
{
    SectionScreens::TearDown();
    count.reset();
}

void AnnouncementScreens::start(QWidget *root, bool canManage, bool withCount)
{
    backend = far.backend<announcements::AnnouncementsBackend>(canManage);
    auto providers = ProviderContainer::create();
    providers->overrideWithValue(announcements::announcementsBackendProvider, backend);
    providers->overrideWithValue<Clock>(announcements::announcementsClockProvider, clock);
    if (withCount) {
        count = std::make_shared<announcements::UnreadCount>(far.backend<announcements::AnnouncementsBackend>(false));
        providers->overrideWithValue(announcements::unreadCountProvider, count);
    }
    show(root, providers);
}

Json post(const char *id, const char *title, Json extra)
{
    Json value = {{"id", id}, {"title", title}, {"body", std::string("Body of ") + title},
                  {"publishedAt", "2026-03-01T02:30:00.000Z"}, {"pinned", false}, {"read", false}};
    for (auto &[key, field] : extra.items())
        value[key] = field;
    return value;
}

} // namespace kuvra::testing
