#pragma once

#include "kuvra_config.h"
#include "link_for.h"

#include "head_link/device_keys.h"
#include "head_link/head_vault.h"
#include "head_link/shell_link.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kuvra {

// The vault entry holding the id of the last notice taken in.
inline const QString noticeCursorKey = QStringLiteral("kuvra.notices.after");

// Turns the Head's notices that this computer has not shown yet into notifications while the
// workspace runs, and tells the Head where to push when there is a push channel. Catch-ups run
// one after another, never side by side, so the cursor is never written by two at once; each
// keeps the link, the notifier and the vault alive until it ends, also after dispose().
class NoticeWatcher {
public:
    NoticeWatcher(std::shared_ptr<ShellLink> link, std::shared_ptr<KuvraNotifier> notifier,
                  std::shared_ptr<HeadVault> vault);
    ~NoticeWatcher();
    NoticeWatcher(const NoticeWatcher &) = delete;
    NoticeWatcher &operator=(const NoticeWatcher &) = delete;

    // Catches up on every "notices" change and every connection, registers for push on every
    // "push" change, and does both on every wake-up.
    void start();
    // Completes when the catch-up it queued has finished; never fails.
    QCoro::Task<void> catchUp();
    // Never fails.
    QCoro::Task<void> registerPush();
    // Ends the subscriptions, one after the other. A running catch-up finishes on its own.
    void dispose();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// One catch-up; when it fails, one generic notification instead. Without a vault, the keychain
// of person mode.
QCoro::Task<void> catchUpOnce(std::shared_ptr<ShellLink> link, std::shared_ptr<KuvraNotifier> notifier,
                              std::shared_ptr<HeadVault> vault = nullptr);

// What a catch-up without a running workspace uses; the defaults are person mode's keychain
// and key plug-in.
struct BackgroundCatchUpOptions {
    std::shared_ptr<HeadVault> vault;
    std::shared_ptr<DeviceKeyring> keys;
    LinkForOptions link;
};

// A catch-up over a link of its own, for a push wake-up. Nothing happens when this computer
// holds no enrolment. State the link changes meanwhile is stored before this completes.
QCoro::Task<void> catchUpInBackground(std::shared_ptr<KuvraNotifier> notifier,
                                      BackgroundCatchUpOptions options = {});

} // namespace kuvra
