#include "person/in_vault.h"
#include "kuvra_people/ui/section_scope.h"
#include "person/sections.h"
#include "person/via_head.h"

#include "attendance/clock/clock_page.h"
#include "attendance/ports/attendance_backend.h"
#include "attendance/position/device_position.h"
#include "attendance/position/position_source.h"
#include "attendance_strings.h"
#include "core/providers/provider_container.h"

namespace kuvra {
namespace {

// This device's attendance store over the person vault. Nobody overrides it, so the app's root
// scope holds the one instance: every attendance page built over the vault, after a rebuild, a
// reconnection or beside another, shares it and with it the one punch outbox whose writes go in
// turn.
const Provider<KeyValueStore> deviceAttendanceStore(QStringLiteral("deviceAttendanceStore"),
    [](ProviderContainer &c) -> std::shared_ptr<KeyValueStore> {
        return std::make_shared<InVault>(c.read(kuvraVaultProvider));
    });

} // namespace

KuvraSection attendanceSection()
{
    return KuvraSection{
        .id = QStringLiteral("attendance"),
        .label = attendanceStrings().current().title,
        .icon = sectionIcons::schedule,
        .visibleTo = everyone,
        .page = [](std::shared_ptr<ShellLink> link, const DeviceCertificate &certificate) -> QWidget * {
            const bool manage = managesCompany(certificate);
            return new SectionScope(
                [link, manage](ProviderContainer &scope) {
                    scope.overrideWithValue<AttendanceBackend>(attendanceBackendProvider,
                                                               std::make_shared<ViaHead<AttendanceBackend>>(link, manage));
                    scope.overrideWith<KeyValueStore>(attendanceStoreProvider, [](ProviderContainer &c) {
                        return c.read(deviceAttendanceStore);
                    });
                    scope.overrideWith<PositionSource>(positionSourceProvider,
                                                       [](ProviderContainer &) { return DevicePosition::shared(); });
                },
                [](ProviderContainer &) { return new ClockPage; });
        },
        .badge = {},
        .service = QStringLiteral("attendance"),
    };
}

} // namespace kuvra
