/*
 * Builds the configuration person mode runs on and puts its app on the stage. runPerson first
 * gathers the version, the join links and a deferred notifier into a PersonStart. personConfig
 * moves those values into a KuvraConfig beside the hardware-backed keys, the section list and the
 * callbacks. The config and the vault then reach the app as overrides in a new provider container,
 * set before PersonApp is made over it.
 */
#include "run_person.h"

#include "kuvra_app/app_stage.h"
#include "kuvra_app/app_version.h"
#include "kuvra_app/main.h"
#include "kuvra_app/person/backup_copies.h"
#include "kuvra_app/person/join_links.h"
#include "kuvra_app/person/lazy_notifier.h"
#include "kuvra_app/person/person_app.h"
#include "kuvra_app/person/push_notifier.h"
#include "kuvra_app/person/scan_code_page.h"
#include "kuvra_app/person/sections.h"

#include "core/providers/provider_container.h"
#include "head_link/hardware_approval_keys.h"
#include "head_link/hardware_sigilbox.h"
#include "head_link/secure_storage_vault.h"
#include "kuvra_strings.h"

#include "kuvra_app/language.h"

#include <QCoreApplication>

namespace kuvra {

QList<KuvraSection> personSections()
{
    return {
        attendanceSection(), announcementsSection(), leaveSection(), expenseSection(),
        catalogSection(),    salesSection(),         peopleSection(), meSection(),
        headSection(),
    };
}

std::shared_ptr<KuvraConfig> personConfig(PersonStart start)
{
    auto config = std::make_shared<KuvraConfig>();
    config->approvalKeys = std::make_shared<HardwareApprovalKeys>();
    config->keyStore = std::make_shared<HardwareSigilbox>();
    // Read once, in the language current at this call, as the section labels below are.
    config->deviceLabel = kuvraStrings().current().deviceLabel;
    config->scanCode = [](QWidget *context) -> QCoro::Task<std::optional<QString>> {
        // Held in a named local so that the task lives in the coroutine frame until the await is
        // over.
        auto scanning = scanQrCode(context);
        co_return co_await scanning;
    };
    // start came in by value, so these moves empty only this function's own copy.
    config->joinCode = std::move(start.joinCode);
    config->joinCodes = std::move(start.joinCodes);
    config->sections = personSections();
    config->headPort = 7474;
    config->notifier = std::move(start.notifier);
    config->becomeTill = [](QString code) -> QCoro::Task<void> {
        auto becoming = becomeTill(std::move(code));
        co_await becoming;
    };
    config->relay = joinRelay();
    config->version = std::move(start.version);
    config->backups = std::make_shared<AppBackupCopies>();
    // The function is stored, not its result, so the network is looked at when a caller asks and
    // not at start.
    config->unmetered = onUnmeteredNetwork;
    return config;
}

QCoro::Task<void> runPerson()
{
    PersonStart start;
    start.version = kuvraVersion();
    auto listening = JoinLinks::listen();
    JoinLinks links = co_await listening;
    start.joinCode = links.code;
    start.joinCodes = links.codes;
    start.notifier = std::make_shared<LazyNotifier>([]() -> QCoro::Task<std::shared_ptr<KuvraNotifier>> {
        auto starting = PushNotifier::start();
        std::shared_ptr<KuvraNotifier> made = co_await starting;
        co_return made;
    });
    std::shared_ptr<HeadVault> vault = std::make_shared<SecureStorageVault>(QStringLiteral("Kuvra Work"));
    // start is spent after this move, so everything the config needs must be in it by now.
    auto config = personConfig(std::move(start));

    auto container = ProviderContainer::create();
    container->overrideWithValue(kuvraVaultProvider, vault);
    container->overrideWithValue(kuvraConfigProvider, config);
    AppStage::useSystemTheme();
    AppStage::show(new PersonApp(container));
    co_return;
}

} // namespace kuvra
