#pragma once

#include "kuvra_people/backup_copy.h"
#include "kuvra_people/kuvra_controller.h"

#include "people_rig.h"

#include "../../head_link/test/fake_keys.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "relay/test_certificates.h"
#include "support/recording_clipboard.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/ports/clipboard.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace kuvra::people_test {

// Keeps no backup copies.
class NoBackups final : public BackupCopyStore {
public:
    QCoro::Task<std::optional<KeptBackup>> kept() override { co_return std::nullopt; }
    QCoro::Task<std::unique_ptr<BackupCopyWriter>> write(QString) override
    {
        throw StateError("This store keeps no copies");
    }
    QCoro::Task<void> share(QWidget *) override { co_return; }
    QCoro::Task<void> clear() override { co_return; }
};

// Person mode's scope around a screen under test: the configuration, an in-memory vault, the
// controller over the test Head on 127.0.0.1 (answering every call it is asked, the terms
// cleared unless the test scripts them) and a clipboard that records.
struct ScreenRig {
    testing::ManualClock clock;
    testing::ManualClock headClock;
    testing::TestHead head{company(), headClock};
    std::map<QString, std::function<CallAnswer(const ReceivedCall &)>> answers;
    std::vector<ReceivedCall> calls;
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::shared_ptr<KuvraConfig> config = std::make_shared<KuvraConfig>();
    std::shared_ptr<testing::FakeKeyring> keys = std::make_shared<testing::FakeKeyring>();
    std::shared_ptr<testing::RecordingClipboard> clipboard = std::make_shared<testing::RecordingClipboard>();
    std::shared_ptr<ProviderContainer> providers;
    std::unique_ptr<QWidget> window;

    ScreenRig()
    {
        head.script = [this](const ReceivedCall &call) {
            calls.push_back(call);
            if (const auto found = answers.find(call.name); found != answers.end())
                return found->second(call);
            if (call.name == "head.info")
                return CallAnswer::withResult(call.arguments.empty() ? Json{{"secret", 0}} : Json::object());
            if (call.name == "terms.status")
                return CallAnswer::withResult({{"needs", Json::array()}});
            if (call.name == "notices.since")
                return CallAnswer::withResult({{"latest", 0}});
            return CallAnswer::withResult(Json::object());
        };
        config->keyStore = keys;
        config->approvalKeys = std::make_shared<testing::FixedApprovalKeys>(std::nullopt);
        config->deviceLabel = QStringLiteral("Ana's computer");
        config->notifier = std::make_shared<RecordingNotifier>();
        config->version = DeviceVersion{.version = QStringLiteral("2.3.0"), .arch = QStringLiteral("x86_64")};
        config->backups = std::make_shared<NoBackups>();
        config->unmetered = []() -> QCoro::Task<bool> { co_return true; };
    }

    // The window goes before the controller, and the link closes on the event loop while the
    // Head and the clocks are still there.
    ~ScreenRig()
    {
        window.reset();
        providers.reset();
        testing::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    QString local() const { return QStringLiteral("127.0.0.1:%1").arg(head.port()); }

    KuvraControllerOptions options()
    {
        KuvraControllerOptions options;
        options.link.clock = &clock;
        options.link.relayTls = testing::TestCertificates::get().clientConfiguration();
        options.link.mdns = [](const QString &) { return std::make_unique<SilentBrowser>(); };
        return options;
    }

    // The scope, made on first use; the configuration is read from it when a screen is shown.
    ProviderContainer &scope()
    {
        if (!providers) {
            providers = ProviderContainer::create();
            providers->overrideWithValue(kuvraConfigProvider, config);
            providers->overrideWithValue(kuvraVaultProvider, std::shared_ptr<HeadVault>(vault));
            providers->overrideWithValue(kuvraControllerOptionsProvider,
                                         std::make_shared<KuvraControllerOptions>(options()));
            providers->overrideWithValue<Clipboard>(clipboardProvider, clipboard);
        }
        return *providers;
    }

    std::shared_ptr<KuvraController> controller() { return scope().read(kuvraControllerProvider); }

    // Stores the owner's enrolment with the test Head, as a computer enrolled before.
    void storeOwner()
    {
        const auto &owner = company().owner;
        DeviceEnrolment enrolment(owner.chain, company().anchor, company().secret, {local()});
        const ShellState state(SoftwareKeyRef{owner.key.privateScalar()}, std::make_shared<SoftwareSigilbox>(),
                               enrolment, company().tokens);
        testing::runTask(state.save(*vault));
    }

    bool loaded() { return controller()->state().hasValue(); }
    bool enrolled()
    {
        const auto &state = controller()->state();
        return state.hasValue() && std::holds_alternative<Enrolled>(state.value());
    }

    // Shows screen alone in a themed window inside the scope.
    template<typename Screen>
    Screen *show(Screen *screen)
    {
        scope();
        if (!window) {
            window = testing::themedWindow(QSize(720, 900));
            ProviderScope::attach(window.get(), providers);
            new QVBoxLayout(window.get());
            window->layout()->setContentsMargins(0, 0, 0, 0);
        }
        screen->setParent(window.get());
        window->layout()->addWidget(screen);
        window->show();
        screen->show();
        return screen;
    }
};

} // namespace kuvra::people_test
