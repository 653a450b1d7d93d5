#pragma once

#include "kuvra_people/kuvra_config.h"

#include <memory>

namespace kuvra {

class ShellLink;

namespace announcements {
class UnreadCount;
}

// The workspace's feature sections. Each is made once when person mode starts, with its label in
// the language in force then; its page is built inside a provider scope of its own holding the
// backends of the section's feature over the person link.
KuvraSection attendanceSection();
KuvraSection announcementsSection();
KuvraSection leaveSection();
KuvraSection expenseSection();
KuvraSection catalogSection();
KuvraSection salesSection();
// The people directory (an owner's page also shows whether each person accepted the terms) and
// the person's own record; both over "people".
KuvraSection peopleSection();
KuvraSection meSection();
// The company's Head; it needs no service of the Head.
KuvraSection headSection();

// The unread announcements of a link: one counter per link, shared by the tab's badge and the
// announcements page, kept while the link is in use.
std::shared_ptr<announcements::UnreadCount> unreadOn(const std::shared_ptr<ShellLink> &link);
// The same counter as a tab badge.
KuvraSection::Badge unreadBadgeOn(const std::shared_ptr<ShellLink> &link);

// Icons of the sections, code points of the icon font.
namespace sectionIcons {
inline constexpr char16_t schedule = 0xE8B5;
inline constexpr char16_t campaign = 0xEF49;
inline constexpr char16_t beachAccess = 0xEB3E;
inline constexpr char16_t longReceipt = 0xEF6E;
inline constexpr char16_t inventory = 0xE179;
inline constexpr char16_t barChart = 0xE26B;
inline constexpr char16_t people = 0xE7FB;
inline constexpr char16_t person = 0xE7FD;
inline constexpr char16_t dns = 0xE875;
} // namespace sectionIcons

} // namespace kuvra
