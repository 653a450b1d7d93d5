#pragma once

#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"
#include "head_link/device_keys.h"
#include "head_link/head_vault.h"
#include "sync/broadcast.h"
#include "sync/certificate.h"
#include "updates/device_version.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kuvra {

class BackupCopyStore;
class ShellLink;

// One notice of the Head, shown as one desktop notification. The id is also the notification's.
struct NoticeEntry {
    QString body;
    std::int64_t id = 0;
    std::optional<QString> page;    // a page of the Head's console, "/head/..."
    std::optional<QString> section; // where in the workspace a tap leads
    QString title;

    bool operator==(const NoticeEntry &) const = default;
};

// One push wake-up; it carries nothing.
struct PushWake {};

// Shows the Head's notices and reports what comes back from them: taps on notifications and
// push wake-ups. Each taps() or wakes() is a listener of its own.
class KuvraNotifier {
public:
    using Taps = Broadcast<std::optional<QString>>::Listener;
    using Wakes = Broadcast<PushWake>::Listener;

    virtual ~KuvraNotifier() = default;

    // The payload of every notification the user taps.
    virtual Taps taps() = 0;
    // One event per push wake-up.
    virtual Wakes wakes() = 0;
    virtual QCoro::Task<std::optional<QString>> pushToken() = 0;
    // Completes when every notice is shown, in list order.
    virtual QCoro::Task<void> show(QList<NoticeEntry> notices) = 0;
};

// One section of the workspace.
struct KuvraSection {
    using Rule = std::function<bool(const DeviceCertificate &)>;
    using PageBuilder = std::function<QWidget *(std::shared_ptr<ShellLink>, const DeviceCertificate &)>;
    using Badge = std::shared_ptr<ValueNotifier<std::optional<int>>>;
    using BadgeBuilder = std::function<Badge(std::shared_ptr<ShellLink>)>;

    // Also the id of its tab and the target of notification taps.
    QString id;
    // In the language in force when the descriptor was built.
    QString label;
    // A code point of the icon font.
    char16_t icon = 0;
    Rule visibleTo;
    PageBuilder page;
    BadgeBuilder badge;
    // The Head service the section needs; a section without one is never hidden for it.
    std::optional<QString> service;
};

// What person mode needs from outside its screens, made once when person mode starts.
struct KuvraConfig {
    using ScanCode = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;
    using BecomeTill = std::function<QCoro::Task<void>(QString code)>;
    using Unmetered = std::function<QCoro::Task<bool>()>;

    std::shared_ptr<ApprovalKeyStore> approvalKeys;
    std::shared_ptr<DeviceKeyring> keyStore;
    QString deviceLabel;
    // Absent: the welcome page offers no scan.
    ScanCode scanCode;
    std::optional<QString> joinCode;
    std::shared_ptr<Broadcast<QString>> joinCodes = std::make_shared<Broadcast<QString>>();
    QList<KuvraSection> sections;
    std::int64_t headPort = 7474;
    std::shared_ptr<KuvraNotifier> notifier;
    // Absent: till codes are refused.
    BecomeTill becomeTill;
    // Absent: the welcome page offers no short code.
    std::optional<QUrl> relay;
    std::optional<DeviceVersion> version;
    std::shared_ptr<BackupCopyStore> backups;
    Unmetered unmetered;
};

// Both fail until the person-mode start overrides them.
extern const Provider<KuvraConfig> kuvraConfigProvider;
extern const Provider<HeadVault> kuvraVaultProvider;

// Visible to every device.
bool everyone(const DeviceCertificate &certificate);
// The owner's and the administrators' devices.
bool managesCompany(const DeviceCertificate &certificate);

} // namespace kuvra
