/*
 * Describes the two sections that work on the catalog, one for managing it and one for sales. Both
 * wrap their page in a CatalogScope, so the page is built only once the repository is open, and
 * sections given the same link share one opening. Both are limited by managesCompany and name the
 * "pos" service.
 */
#include "person/catalog_link.h"
#include "person/sections.h"

#include "catalog/ui/catalog_page.h"
#include "catalog/ui/sales_page.h"
#include "catalog_strings.h"

namespace kuvra {

KuvraSection catalogSection()
{
    return KuvraSection{
        .id = QStringLiteral("catalog"),
        .label = catalogStrings().current().title,
        .icon = sectionIcons::inventory,
        .visibleTo = managesCompany,
        .page = [](std::shared_ptr<ShellLink> link, const DeviceCertificate &) -> QWidget * {
            // The page receives the inner scope, where the repository provider is already
            // overridden, and the function it calls to pick a file for import.
            return new CatalogScope(std::move(link),
                                    [](ProviderContainer &scope) { return new CatalogPage(scope, pickCatalogFile); });
        },
        .badge = {},
        .service = QStringLiteral("pos"),
    };
}

KuvraSection salesSection()
{
    return KuvraSection{
        .id = QStringLiteral("sales"),
        .label = catalogStrings().current().sales.title,
        .icon = sectionIcons::barChart,
        .visibleTo = managesCompany,
        .page = [](std::shared_ptr<ShellLink> link, const DeviceCertificate &) -> QWidget * {
            return new CatalogScope(std::move(link), [](ProviderContainer &scope) { return new SalesPage(scope); });
        },
        .badge = {},
        .service = QStringLiteral("pos"),
    };
}

} // namespace kuvra
