#pragma once

#include "people_rig.h"

#include "kuvra_people/backup_copy.h"
#include "kuvra_people/kuvra_controller.h"
#include "kuvra_people/ui/time_of_day_picker.h"

#include "../../head_link/test/fake_keys.h"

#include "approval_backend/fake_approval_backend.h"
#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "head/head_admin.h"
#include "support/recording_clipboard.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/ports/clipboard.h"

#include <QLabel>
#include <QVBoxLayout>

#include <deque>

namespace kuvra::people_test {

// Hands out the times the test queues, one per question, and nothing once they run out.
class ScriptedTimes final : public TimeOfDayPicker {
public:
    struct Question {
        QTime initial;
        QString help;
    };
    std::deque<std::optional<QTime>> answers;
    QList<Question> asked;

    QCoro::Task<std::optional<QTime>> pick(QWidget *, QTime initial, QString help) override
    {
        asked.append({initial, help});
        std::optional<QTime> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
};

// No copy of a backup on this computer.
class NoBackupCopy final : public BackupCopyStore {
public:
    QCoro::Task<std::optional<KeptBackup>> kept() override { co_return std::nullopt; }
    QCoro::Task<std::unique_ptr<BackupCopyWriter>> write(QString) override
    {
        throw StateError("This store keeps no copies");
    }
    QCoro::Task<void> share(QWidget *) override { co_return; }
    QCoro::Task<void> clear() override { co_return; }
};

// The owner's computer in the workspace, linked to the test Head that runs the Head's own
// management calls; a themed window whose provider scope holds the clipboard, the time picker,
// the configuration with its approval keys and backup store, and the controller over a vault
// that keeps this computer's enrolment (with the owner's approval certificate unless told not).
struct HeadRig {
    PeopleRig rig;
    testing::HeadAdmin admin{company()};
    std::shared_ptr<testing::RecordingClipboard> clipboard = std::make_shared<testing::RecordingClipboard>();
    std::shared_ptr<ScriptedTimes> times = std::make_shared<ScriptedTimes>();
    std::shared_ptr<testing::FakeApprovalKeys> keys = std::make_shared<testing::FakeApprovalKeys>(company());
    std::shared_ptr<KuvraConfig> config = std::make_shared<KuvraConfig>();
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::shared_ptr<ProviderContainer> scope = ProviderContainer::create();
    std::unique_ptr<QWidget> window = testing::themedWindow(QSize(900, 1400));

    explicit HeadRig(bool approvalKey = true)
    {
        rig.head.script = [this](const ReceivedCall &call) {
            rig.calls.push_back(call);
            if (auto answer = admin.answer(call))
                return *answer;
            if (call.name == "head.info" || call.name == "relay.tokens")
                return CallAnswer::withResult(Json::object());
            return CallAnswer::withError("unknown", "No such call");
        };
        config->approvalKeys = keys;
        config->keyStore = std::make_shared<testing::FakeKeyring>();
        config->backups = std::make_shared<NoBackupCopy>();
        ShellState phone = rig.state();
        if (approvalKey)
            phone = phone.copyWith({.enrolment = phone.enrolment().withApproval(company().ownerApprover.certificate)});
        testing::runTask(phone.save(*vault));
        scope->overrideWithValue<Clipboard>(clipboardProvider, clipboard);
        scope->overrideWithValue<TimeOfDayPicker>(timeOfDayPickerProvider, times);
        scope->overrideWithValue(kuvraConfigProvider, config);
        scope->overrideWithValue(kuvraVaultProvider, std::shared_ptr<HeadVault>(vault));
        scope->overrideWithValue(kuvraControllerOptionsProvider,
                                 std::make_shared<KuvraControllerOptions>(KuvraControllerOptions{rig.options()}));
        ProviderScope::attach(window.get(), scope);
        new QVBoxLayout(window.get());
        window->show();
    }

    ~HeadRig()
    {
        window.reset();
        scope.reset();
        testing::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    // Waits until the controller has read this computer's enrolment from the vault.
    bool controllerReady()
    {
        auto controller = scope->read(kuvraControllerProvider);
        return testing::spinUntil([&] { return controller->state().hasValue(); });
    }

    // Tells every connected device that topics changed; the controller keeps a link of its own.
    void notify(const Json &topics)
    {
        for (std::size_t i = 0; i < rig.head.connectionCount(); ++i) {
            if (!rig.head.connectionAt(i).ended())
                rig.head.connectionAt(i).sendChanged(topics);
        }
    }

    // Answers a call the Head holds, on the connection it came on.
    void release(const ReceivedCall &held, const CallAnswer &answer)
    {
        for (std::size_t i = 0; i < rig.head.connectionCount(); ++i) {
            for (const ReceivedCall &call : rig.head.connectionAt(i).calls()) {
                if (call.frame == held.frame) {
                    rig.head.connectionAt(i).answerHeld(held.id, answer);
                    return;
                }
            }
        }
        ADD_FAILURE() << "No connection holds " << held.name.toStdString();
    }

    template<typename W>
    W *place(W *widget)
    {
        window->layout()->addWidget(widget);
        return widget;
    }
};

// The shown widgets of type T named name under root, in the order they were made.
template<typename T = QWidget>
QList<T *> shown(const QWidget *root, const QString &name)
{
    QList<T *> found;
    for (T *widget : root->findChildren<T *>(name)) {
        if (widget->isVisible())
            found.append(widget);
    }
    return found;
}

template<typename T = QWidget>
T *shownOne(const QWidget *root, const QString &name)
{
    const QList<T *> found = shown<T>(root, name);
    return found.size() == 1 ? found.front() : nullptr;
}

} // namespace kuvra::people_test
