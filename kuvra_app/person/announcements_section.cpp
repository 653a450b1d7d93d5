/*
 * Describes the announcements section: its page, and a badge with the unread count. Page and badge
 * draw on one counter per link, kept in a table that lives as long as the program. The first
 * request for either creates the entry, and later ones for that link find it again, so the order
 * in which they are asked for does not matter.
 */
#include "person/per_link.h"
#include "kuvra_people/ui/section_scope.h"
#include "person/sections.h"
#include "person/via_head.h"

#include "announcements/announcements_backend.h"
#include "announcements/announcements_page.h"
#include "announcements/unread_count.h"
#include "announcements_strings.h"
#include "core/providers/provider_container.h"

namespace kuvra {
namespace {

using announcements::AnnouncementsBackend;
using announcements::UnreadCount;

// One counter per link, and its value as a badge.
struct Unread {
    std::shared_ptr<UnreadCount> count;
    KuvraSection::Badge badge;
};

PerLink<Unread> &unread()
{
    static PerLink<Unread> table;
    return table;
}

Unread &unreadEntryOn(const std::shared_ptr<ShellLink> &link)
{
    if (Unread *kept = unread().find(link))
        return *kept;
    // The table's own backend holds the link weakly, so the counter never keeps its link alive.
    auto count = std::make_shared<UnreadCount>(ViaHead<AnnouncementsBackend>::holdingWeakly(link, false));
    // Empty until the counter first signals a change, so no number shows before then.
    auto badge = std::make_shared<ValueNotifier<std::optional<int>>>(std::nullopt);
    const std::weak_ptr<UnreadCount> source = count;
    // The lambda belongs to the counter's own connection, so a shared pointer captured here would
    // keep the counter alive for good; hence the weak one. The badge is the connection's context
    // object, so the connection ends with it and target is not used afterwards.
    QObject::connect(count.get(), &UnreadCount::changed, badge.get(), [source, target = badge.get()] {
        if (const auto alive = source.lock()) {
            const auto value = alive->value();
            // An unknown count stays empty and does not become 0.
            target->setValue(value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt);
        }
    });
    return unread().put(link, Unread{std::move(count), std::move(badge)});
}

} // namespace

std::shared_ptr<UnreadCount> unreadOn(const std::shared_ptr<ShellLink> &link) { return unreadEntryOn(link).count; }

KuvraSection::Badge unreadBadgeOn(const std::shared_ptr<ShellLink> &link) { return unreadEntryOn(link).badge; }

KuvraSection announcementsSection()
{
    return KuvraSection{
        .id = QStringLiteral("announcements"),
        .label = announcementsStrings().current().news,
        .icon = sectionIcons::campaign,
        .visibleTo = everyone,
        .page = [](std::shared_ptr<ShellLink> link, const DeviceCertificate &certificate) -> QWidget * {
            const bool manage = managesCompany(certificate);
            return new SectionScope(
                [link, manage](ProviderContainer &scope) {
                    // Unlike the counter's backend, this one is built from the shared link itself
                    // and carries whether the certificate manages the company.
                    scope.overrideWithValue<AnnouncementsBackend>(
                        announcements::announcementsBackendProvider,
                        std::make_shared<ViaHead<AnnouncementsBackend>>(link, manage));
                    // Hands the page the same counter the badge follows, so a change made through
                    // the page reaches the badge too.
                    scope.overrideWithValue(announcements::unreadCountProvider, unreadOn(link));
                },
                [](ProviderContainer &) { return new announcements::AnnouncementsPage; });
        },
        .badge = [](std::shared_ptr<ShellLink> link) { return unreadBadgeOn(link); },
        .service = QStringLiteral("announcements"),
    };
}

} // namespace kuvra
