/*
 * Describes the leave section of the workspace and how its page is built. The page sits in a scope
 * whose container answers leaveBackendProvider with a backend made from the person's link, so
 * LeavePage is created without being given the link.
 */
#include "kuvra_people/ui/section_scope.h"
#include "person/sections.h"
#include "person/via_head.h"

#include "core/providers/provider_container.h"
#include "leave/leave_backend.h"
#include "leave/leave_page.h"
#include "leave_strings.h"

namespace kuvra {

KuvraSection leaveSection()
{
    return KuvraSection{
        .id = QStringLiteral("leave"),
        .label = leaveStrings().current().leave,
        .icon = sectionIcons::beachAccess,
        .visibleTo = everyone,
        .page = [](std::shared_ptr<ShellLink> link, const DeviceCertificate &certificate) -> QWidget * {
            // Worked out now because the certificate is only borrowed for this call, while the
            // callbacks below keep their own copies.
            const bool manage = managesCompany(certificate);
            return new SectionScope(
                [link, manage](ProviderContainer &scope) {
                    scope.overrideWithValue<leave::LeaveBackend>(leave::leaveBackendProvider,
                                                                 std::make_shared<ViaHead<leave::LeaveBackend>>(link, manage));
                },
                [](ProviderContainer &) { return new leave::LeavePage; });
        },
        .badge = {},
        .service = QStringLiteral("leave"),
    };
}

} // namespace kuvra
