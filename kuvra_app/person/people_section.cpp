/*
 * Builds two sections over the same service: one for the company's people, visible where
 * managesCompany says so, and one visible to everyone that opens MePage for the device in the
 * certificate. Each page sits in a SectionScope, where one callback overrides
 * peopleBackendProvider and the other makes the page. Each scope therefore has a backend of its
 * own, even over the same link. PeoplePage is also given the extra rows from extrasFor().
 */
#include "person/catalog_link.h"
#include "person/sections.h"
#include "person/via_head.h"

#include "kuvra_people/ui/person_terms_line.h"
#include "kuvra_people/ui/section_scope.h"

#include "catalog/ui/person_cashier.h"
#include "core/providers/provider_container.h"
#include "people/me_page.h"
#include "people/people_backend.h"
#include "people/people_page.h"
#include "people/person.h"
#include "people_strings.h"

namespace kuvra {
namespace {

using people::PeopleBackend;

// The views a person's page shows below the record: the cashier line always, and for an owner
// whether the person accepted the current terms.
people::RowExtras extrasFor(const std::shared_ptr<ShellLink> &link, bool owner)
{
    people::RowExtras extras;
    // Each entry is a factory that receives the person to show. It holds its own share of the
    // link, because it can run after this function has returned.
    extras.append([link](QWidget *, const people::Person &person) -> QWidget * {
        return new PersonCashier(catalogOf(link).wait(), person.id, person.name, person.branch, person.active);
    });
    if (owner) {
        // Added second, so it follows the cashier line: an owner's list has two entries, anyone
        // else's has one.
        extras.append([link](QWidget *, const people::Person &person) -> QWidget * {
            return new PersonTermsLine(link, person.id);
        });
    }
    return extras;
}

} // namespace

KuvraSection peopleSection()
{
    return KuvraSection{
        .id = QStringLiteral("people"),
        .label = peopleStrings().current().people,
        .icon = sectionIcons::people,
        .visibleTo = managesCompany,
        .page = [](std::shared_ptr<ShellLink> link, const DeviceCertificate &certificate) -> QWidget * {
            // One flag decides both how the backend is made and whether the terms row appears, so
            // the two cannot disagree.
            const bool owner = certificate.role == DeviceRole::owner;
            return new SectionScope(
                [link, owner](ProviderContainer &scope) {
                    scope.overrideWithValue<PeopleBackend>(people::peopleBackendProvider,
                                                           std::make_shared<ViaHead<PeopleBackend>>(link, owner));
                },
                [link, owner](ProviderContainer &) { return new people::PeoplePage(extrasFor(link, owner)); });
        },
        .badge = {},
        .service = QStringLiteral("people"),
    };
}

KuvraSection meSection()
{
    return KuvraSection{
        .id = QStringLiteral("me"),
        .label = peopleStrings().current().me.me,
        .icon = sectionIcons::person,
        .visibleTo = everyone,
        .page = [](std::shared_ptr<ShellLink> link, const DeviceCertificate &certificate) -> QWidget * {
            // Copied out because the certificate is only a reference here, and the page callback
            // keeps the id for itself.
            const QString deviceId = certificate.device;
            return new SectionScope(
                [link](ProviderContainer &scope) {
                    // The flag is false whatever role the certificate has, so an owner gets no
                    // different backend on this page.
                    scope.overrideWithValue<PeopleBackend>(people::peopleBackendProvider,
                                                           std::make_shared<ViaHead<PeopleBackend>>(link, false));
                },
                [deviceId](ProviderContainer &) { return new people::MePage(deviceId); });
        },
        .badge = {},
        .service = QStringLiteral("people"),
    };
}

} // namespace kuvra
