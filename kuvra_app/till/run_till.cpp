#include "run_till.h"

#include "kuvra_app/app_stage.h"
#include "kuvra_app/app_version.h"
#include "kuvra_app/app_strings.h"
#include "kuvra_app/main.h"
#include "kuvra_app/till/gate_actions.h"
#include "kuvra_app/till/move_watch.h"
#include "kuvra_app/till/till_app.h"

#include "pos/config/pos_config.h"
#include "pos/ports/pos_ports.h"
#include "pos/shell/pos_module.h"
#include "pos_till/camera_scan.h"
#include "pos_till/device_terminal.h"
#include "pos_till/local_pos_repository.h"
#include "pos_till/local_till.h"
#include "pos_till/till_enrol_app.h"
#include "pos_till/till_database.h"
#include "pos_till/till_enrolment.h"

#include "attendance/kiosk/local_kiosk.h"
#include "core/branding/brand_port.h"
#include "core/ports/port_provider.h"
#include "core/providers/provider_container.h"
#include "sync/errors.h"
#include "terms/till_terms.h"
#include "terms_ui/ask_till_terms.h"

#include <QDir>
#include <QLockFile>

#include <memory>
#include <vector>

namespace kuvra {
namespace {

// What one run of till mode holds: the opened till and what is made of it once. It lives as
// long as the till's provider container, or until the till leaves its company.
struct TillRun {
    std::unique_ptr<QLockFile> hold;
    std::unique_ptr<LocalTill> till;
    std::shared_ptr<LocalKiosk> kiosk;
    std::shared_ptr<TillTerms> terms;
};

// The enrolment screen as the whole app, until a code has enrolled the till.
QCoro::Task<DeviceEnrolment> enrolFirst(QString terminalId, TillSecrets secrets, Sigilbox keys, QString folder)
{
    TillEnrolApp app = showTillEnrolApp(std::move(terminalId), std::move(secrets), std::move(keys), std::move(folder),
                                        AppStage::host());
    const SharedResult<DeviceEnrolment> enrolled = app.enrolled;
    AppStage::show(app.window.release());
    co_return co_await enrolled.wait();
}

PosConfig tillConfig(const LocalTill &till, const QString &branchName, const DeviceTerminal &terminal,
                     const DeviceEnrolment &enrolment)
{
    PosConfig config;
    config.branchId = till.branchId();
    config.branchName = branchName;
    config.terminalId = terminal.id;
    config.terminalName = terminal.name;
    config.taxPercent = 11;
    config.paymentMethods = {PosPaymentMethod::cash, PosPaymentMethod::card, PosPaymentMethod::qris};
    config.pinLength = 4;
    config.staleAfter = std::chrono::hours(12);
    config.shiftReminderAfter = std::chrono::hours(9);
    config.reminderSnooze = std::chrono::hours(1);
    config.lowStockThreshold = 10;
    config.maxAmount = 100'000'000'000;
    config.receiptHeader = enrolment.companyName().value_or(QString());
    config.receiptFooter = appStrings().current().till.receiptFooter;
    return config;
}

TillRejoinPage::LeaveAction leaveAction(std::shared_ptr<TillRun> run, TillSecrets secrets, QString folder,
                                        std::function<QCoro::Task<void>()> restart)
{
    return [run, secrets, folder, restart]() -> QCoro::Task<void> {
        // Copies first: the action may go while this runs.
        const std::shared_ptr<TillRun> held = run;
        TillSecrets keys = secrets;
        QString where = folder;
        const std::function<QCoro::Task<void>()> again = restart;
        std::unique_ptr<LocalTill> leaving = std::move(held->till);
        // Moved-from named locals only: GCC 12 may destroy the temporaries of a co_await twice.
        auto leavingCompany = leaveCompany(std::move(leaving), std::move(keys), std::move(where));
        co_await leavingCompany;
        // The start that follows holds the folder anew.
        held->hold.reset();
        // The till's app and its provider container go; then start-up runs again.
        AppStage::clear();
        if (again)
            co_await again();
        else
            co_await start();
    };
}

} // namespace

const Provider<LocalTill> openedTillProvider = unimplementedPort<LocalTill>(QStringLiteral("openedTillProvider"));

std::unique_ptr<QLockFile> holdTillFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw StateError("Cannot make the folder " + folder.toStdString());
    auto lock = std::make_unique<QLockFile>(folder + QStringLiteral("/till.lock"));
    // Only a lock whose program has ended counts as stale, however long a till has been open.
    lock->setStaleLockTime(0);
    if (!lock->tryLock())
        throw StateError("This till is already open in another Kuvra Work");
    return lock;
}

QCoro::Task<void> runTill(TillRunOptions options)
{
    AppStage::useLightTheme();
    std::unique_ptr<QLockFile> hold = holdTillFolder(options.folder.isEmpty() ? tillDataFolder() : options.folder);

    // 1-3: the version, the terminal and the keychain entries.
    const std::optional<DeviceVersion> version = kuvraVersion();
    const DeviceTerminal terminal = tillTerminal();
    const TillSecrets secrets = options.secrets ? *options.secrets : TillSecrets();

    // 4: the stored enrolment, or one made on the enrolment screen.
    auto reading = secrets.enrolment();
    std::optional<DeviceEnrolment> stored = co_await reading;
    if (!stored) {
        auto enrolling = enrolFirst(terminal.id, secrets, options.keys, options.folder);
        stored = co_await enrolling;
    }
    const DeviceEnrolment enrolment = *stored;

    // 5: the branch; a till's certificate always names one.
    const QString branchName = enrolment.branchName().value_or(QString());
    const QString branchId = enrolment.branchId().value_or(QString());

    // 6: the till, with its first exchange.
    auto opening = openTillOnDevice(branchId, branchName, terminal.id, secrets, terminal.code, terminal.id,
                                    terminal.name, version,
                                    TillDeviceOptions{.clock = options.clock, .folder = options.folder});
    std::unique_ptr<LocalTill> till = co_await opening;

    // 7: the kiosk and the terms service, once for the whole run.
    auto run = std::make_shared<TillRun>();
    run->hold = std::move(hold);
    run->kiosk = till->kiosk();
    run->terms = till->terms();
    LocalTill &opened = *till;
    run->till = std::move(till);

    // 8: the overrides, in order.
    const std::shared_ptr<ProviderContainer> container = ProviderContainer::create();
    container->overrideWithValue(posRepositoryProvider,
                                 std::shared_ptr<PosRepository>(run, static_cast<PosRepository *>(&opened.repository())));
    container->overrideWithValue(posDeviceRegistryProvider,
                                 std::shared_ptr<PosDeviceRegistry>(std::make_shared<ImmediateDeviceRegistry>(
                                     terminal.id, terminal.code, terminal.name, PosDeviceState::active)));
    container->overrideWithValue(posConfigProvider,
                                 std::make_shared<PosConfig>(tillConfig(opened, branchName, terminal, enrolment)));
    container->overrideWithValue(brandDefinitionProvider, std::make_shared<BrandDefinition>());
    container->overrideWithValue(posScannerProvider,
                                 std::make_shared<PosScanner>([](QWidget *context) { return scanWithCamera(context); }));
    const std::shared_ptr<TillTerms> terms = run->terms;
    container->overrideWithValue(
        posSignInGateProvider, std::make_shared<PosSignInGate>([terms](QWidget *context, Cashier cashier) -> QCoro::Task<bool> {
            // Everything the question needs is held here: the gate may go while it runs.
            const std::shared_ptr<TillTerms> held = terms;
            std::optional<QString> person = held->personOfCashier(cashier.id);
            auto asking = askTillTerms(context, *held, std::move(person));
            co_return co_await asking;
        }));
    const std::weak_ptr<TillRun> weakRun = run;
    const TillGate gate{
        .kiosk = run->kiosk,
        .terms = run->terms,
        .sync = [weakRun]() -> TillSync * {
            const std::shared_ptr<TillRun> held = weakRun.lock();
            return held && held->till ? held->till->sync() : nullptr;
        },
        .leave = leaveAction(run, secrets, options.folder, options.restart),
    };
    container->overrideWith(posGateActionsProvider, [gate](ProviderContainer &scope) {
        const std::optional<bool> moving = scope.read(moveProvider)->value();
        return std::make_shared<QList<PosGateAction>>(tillGateActions(gate, moving.value_or(false)));
    });
    const std::shared_ptr<MoveNotifier> moves = followMoves(opened.replica(), opened.sync());
    container->overrideWithValue(moveProvider, moves);
    container->overrideWithValue(openedTillProvider, std::shared_ptr<LocalTill>(run, &opened));
    // The gate actions follow the move notice; the PIN screen, made later, rebuilds after this.
    const std::weak_ptr<ProviderContainer> weakContainer = container;
    QObject::connect(moves.get(), &ChangeNotifier::changed, moves.get(), [weakContainer] {
        if (const std::shared_ptr<ProviderContainer> scope = weakContainer.lock())
            scope->invalidate(posGateActionsProvider);
    });

    // 9: the modules.
    std::vector<std::unique_ptr<FeatureModule>> modules;
    modules.push_back(std::make_unique<PosModule>());
    for (const std::unique_ptr<FeatureModule> &module : modules) {
        auto initialising = module->init(*container);
        co_await initialising;
    }

    // 10: the till's app, as the whole app.
    AppStage::show(new TillApp(container, options.keys));
}

} // namespace kuvra
