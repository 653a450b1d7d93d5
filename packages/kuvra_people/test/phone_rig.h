#pragma once

#include "kuvra_people/kuvra_config.h"
#include "kuvra_people/kuvra_controller.h"
#include "kuvra_people/ui/phone_page.h"
#include "people_rig.h"

#include "../../sigilbox/test/scripted_key_plugin.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "head/call_book.h"
#include "head_link/hardware_approval_keys.h"
#include "head_link/software_sigilbox.h"
#include "method_channel/messenger.h"
#include "relay/test_certificates.h"
#include "sigilbox/sigilbox.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/atoms/app_button.h"
#include "ui/organisms/app_dialog.h"
#include "ui/section/section_list.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace kuvra::phone_test {

using Json = nlohmann::json;
using people_test::company;
using testing::CallAnswer;
using testing::ReceivedCall;
using testing::spinUntil;

// Lets the event loop run for a while, for steps that must not happen.
inline void idle(std::chrono::milliseconds time = std::chrono::milliseconds(150))
{
    spinUntil([] { return false; }, time);
}

// A device of the test company as stored on this computer, with what the test chooses of its
// enrolment.
struct Device {
    const testing::TestDevice *device = &company().owner;
    std::optional<ApprovalCertificate> approval;
    std::optional<QString> companyName;
    std::optional<QDateTime> moving;
    QStringList hosts;
    std::optional<QUrl> relay;
};

// Person mode of one enrolled computer against the test Head on 127.0.0.1: the workspace
// controller from its providers, the key plug-in scripted on a messenger of its own, and a themed
// window with a page stack whose root the test chooses. The Head answers by call name; what the
// controller itself asks gets plain answers unless the test scripts it.
struct PhoneRig {
    testing::ManualClock clock;
    testing::ManualClock headClock;
    testing::TestHead head{company(), headClock};
    testing::CallBook book;
    Messenger messenger;
    testing::ScriptedKeyPlugin plugin{messenger};
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::shared_ptr<KuvraConfig> config = std::make_shared<KuvraConfig>();
    std::shared_ptr<ProviderContainer> providers = ProviderContainer::create();
    std::shared_ptr<KuvraController> controller;
    std::unique_ptr<QWidget> window;
    QPointer<PageStack> stack;

    PhoneRig()
    {
        book.fallback = [](const ReceivedCall &call) {
            if (call.name == "head.info" || call.name == "relay.tokens" || call.name == "push.unregister")
                return CallAnswer::withResult(Json::object());
            if (call.name == "terms.status")
                return CallAnswer::withResult({{"needs", Json::array()}});
            return CallAnswer::withError("unknown", "No such call");
        };
        head.script = book.script();
        plugin.answer("delete", ChannelValue());
        config->keyStore = std::make_shared<SoftwareSigilbox>();
        config->approvalKeys = std::make_shared<HardwareApprovalKeys>(Sigilbox(messenger));
        providers->overrideWithValue(kuvraConfigProvider, config);
        providers->overrideWithValue(kuvraVaultProvider, std::shared_ptr<HeadVault>(vault));
        KuvraControllerOptions options;
        options.link.clock = &clock;
        options.link.relayTls = testing::TestCertificates::get().clientConfiguration();
        options.link.mdns = [](const QString &) { return std::make_unique<people_test::SilentBrowser>(); };
        providers->overrideWithValue(kuvraControllerOptionsProvider, std::make_shared<KuvraControllerOptions>(options));
    }

    // The link closes on the event loop; the Head and the clocks must outlive that.
    ~PhoneRig()
    {
        window.reset();
        controller.reset();
        providers.reset();
        idle(std::chrono::milliseconds(50));
    }

    QString local() const { return QStringLiteral("127.0.0.1:%1").arg(head.port()); }

    // Stores device on this computer and starts person mode; returns once it is enrolled.
    Enrolled start(const Device &device = {})
    {
        const testing::TestDevice &d = *device.device;
        DeviceEnrolment enrolment(d.chain, company().anchor, company().secret,
                                  device.hosts.isEmpty() && !device.relay ? QStringList{local()} : device.hosts,
                                  device.relay, device.approval, device.companyName);
        ShellState state(SoftwareKeyRef{d.key.privateScalar()}, config->keyStore, enrolment, company().tokens,
                         device.moving);
        testing::runTask(state.save(*vault));
        controller = providers->read(kuvraControllerProvider);
        if (!spinUntil([&] { return isEnrolled(); }))
            throw std::runtime_error("The workspace did not open");
        return enrolled();
    }

    bool isEnrolled() const
    {
        return controller && controller->state().hasValue()
               && std::holds_alternative<Enrolled>(controller->state().value());
    }
    const Enrolled &enrolled() const { return std::get<Enrolled>(controller->state().value()); }
    bool notEnrolled() const
    {
        return controller->state().hasValue() && std::holds_alternative<NotEnrolled>(controller->state().value());
    }

    // Shows root in the rig's window, in a page stack under the rig's providers.
    template<typename W>
    W &show(W *root)
    {
        window = testing::themedWindow(QSize(720, 1200));
        ProviderScope::attach(window.get(), providers);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(root, window.get());
        layout->addWidget(stack);
        window->show();
        return *root;
    }

    PhonePage &showPhonePage()
    {
        const Enrolled now = enrolled();
        return show(new PhonePage(now.phone, now.link));
    }

    // The confirmation dialog shown over the window, once it is there.
    AppDialog *dialog() const
    {
        AppDialog *found = nullptr;
        spinUntil([&] {
            found = nullptr;
            if (window)
                for (AppDialog *each : window->findChildren<AppDialog *>())
                    if (each->isVisible())
                        found = each;
            return found != nullptr;
        });
        return found;
    }
    void answerDialog(bool confirm) const
    {
        AppDialog *shown = dialog();
        if (!shown)
            throw std::runtime_error("No dialog was shown");
        QTest::mouseClick(confirm ? shown->confirmButton() : shown->cancelButton(), Qt::LeftButton);
    }
};

// The title and the subtitle of the list row named name, "(none)" without one.
inline QString rowText(const QWidget *root, const QString &name)
{
    const ListRow *row = nullptr;
    for (const ListRow *each : root->findChildren<ListRow *>(name))
        if (!each->isHidden())
            row = each;
    if (!row)
        return QStringLiteral("(none)");
    const QString subtitle = row->subtitleLabel()->text();
    return subtitle.isEmpty() ? row->titleLabel()->text() : row->titleLabel()->text() + " | " + subtitle;
}

// A button that is shown and can be pressed.
inline bool pressable(const AppButton *button)
{
    return button && button->isVisible() && button->isEnabled();
}

} // namespace kuvra::phone_test
