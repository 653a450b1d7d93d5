/*
 * Describes the head section, shown under managesCompany. Its page works on the link and
 * certificate directly, so it needs no provider scope and names no service.
 */
#include "person/sections.h"

#include "kuvra_people/ui/head_page.h"

#include "kuvra_strings.h"

namespace kuvra {

KuvraSection headSection()
{
    return KuvraSection{
        .id = QStringLiteral("head"),
        .label = kuvraStrings().current().shell.headSection,
        .icon = sectionIcons::dns,
        .visibleTo = managesCompany,
        .page = [](std::shared_ptr<ShellLink> link, const DeviceCertificate &certificate) -> QWidget * {
            return new HeadPage(std::move(link), certificate);
        },
        .badge = {},
        .service = std::nullopt,
    };
}

} // namespace kuvra
