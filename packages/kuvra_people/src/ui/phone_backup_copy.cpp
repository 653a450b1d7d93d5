/*
 * Shows what the backup store holds and keeps that up to date. The constructor builds the row in
 * its "none" state, then starts followHead(), which calls reload() on each "head" notice, and
 * makes a first reload() itself. Each reload() numbers its read, readInto() fetches the copy, and
 * present() fills in the subtitle and the save button. The destructor stops the notices, which
 * ends the loop.
 */
#include "phone_backup_copy.h"

#include "kuvra_people/backup_copy.h"
#include "kuvra_strings.h"

#include "head_link/shell_link.h"
#include "sync/detach.h"
#include "theme/material/app_fonts.h"
#include "ui/atoms/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr char16_t phoneIcon = 0xE32C;

// Reads the store and hands the result to done, with null for both "nothing kept" and a failed
// read. The pointer refers to a local of this coroutine, so done must take what it needs before it
// returns.
QCoro::Task<void> readInto(QPointer<PhoneBackupCopy> card, std::shared_ptr<BackupCopyStore> store,
                           std::function<void(const KeptBackup *)> done)
{
    std::optional<KeptBackup> kept;
    try {
        auto reading = store->kept();
        kept = co_await reading;
    } catch (...) {
        // Shown as no copy; the next "head" change reads again.
    }
    // done captures the bare card pointer, so it may run only while the card still exists.
    if (card)
        done(kept ? &*kept : nullptr);
}

QCoro::Task<void> followHead(QPointer<PhoneBackupCopy> card, TopicChanges changes, std::function<void()> reload)
{
    while (true) {
        auto next = changes.next();
        // The card is tested after the wait because it can disappear during it; reload also
        // captures the bare pointer.
        if (!co_await next || !card)
            co_return;
        reload();
    }
}

} // namespace

PhoneBackupCopy::PhoneBackupCopy(std::shared_ptr<ShellLink> link, std::shared_ptr<BackupCopyStore> store,
                                 QWidget *parent)
    : QWidget(parent), store_(std::move(store))
{
    setObjectName(QStringLiteral("phoneBackupCopy"));
    const auto &texts = kuvraStrings().current().backupCopy;

    auto *icon = new QLabel(QString(QChar(phoneIcon)), this);
    icon->setObjectName(QStringLiteral("phoneBackupCopyIcon"));
    icon->setFont(iconFont(24));
    icon->setAccessibleName(texts.title);
    auto *title = new QLabel(texts.title, this);
    title->setObjectName(QStringLiteral("phoneBackupCopyTitle"));
    subtitle_ = new QLabel(texts.none, this);
    subtitle_->setObjectName(QStringLiteral("phoneBackupCopySubtitle"));
    subtitle_->setWordWrap(true);
    save_ = new AppButton(texts.save, {}, AppButtonVariant::secondary, AppButtonSize::small, this);
    save_->setObjectName(QStringLiteral("phoneBackupCopySave"));
    save_->setAccessibleName(texts.save);
    // Until a read has found a copy there is nothing to save, so the button starts hidden and
    // without a handler.
    save_->hide();

    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(title);
    lines->addWidget(subtitle_);
    auto *row = new QHBoxLayout(this);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(lines, 1);
    row->addWidget(save_, 0, Qt::AlignVCenter);

    TopicChanges changes = link->changesOf(QStringLiteral("head"));
    stopChanges_ = std::make_shared<std::function<void()>>([changes]() mutable { changes.stop(); });
    // Following starts before the first read, so a change that arrives while that read is under
    // way leads to another one.
    detach(followHead(this, changes, [this] { reload(); }), "Following the Head for the backup card");
    reload();
}

PhoneBackupCopy::~PhoneBackupCopy()
{
    (*stopChanges_)();
}

void PhoneBackupCopy::reload()
{
    // Reads can finish out of order. If read 1 is still waiting when a notice starts read 2,
    // reads_ is 2 and the late result of read 1 is dropped.
    const std::uint64_t read = ++reads_;
    detach(readInto(this, store_,
                    [this, read](const KeptBackup *kept) {
                        // Only the newest read is shown.
                        if (read == reads_)
                            present(kept);
                    }),
           "Reading the backup copy");
}

// Runs for every current read, so each branch sets the subtitle, the button's visibility and its
// handler in full; nothing from the earlier state may remain.
void PhoneBackupCopy::present(const KeptBackup *kept)
{
    const auto &texts = kuvraStrings().current().backupCopy;
    if (!kept) {
        subtitle_->setText(texts.none);
        save_->hide();
        save_->setOnPressed({});
        return;
    }
    subtitle_->setText(texts.kept.arg(kept->made.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    // The handler captures the button and its own reference to the store rather than this, so it
    // does not depend on the card's members when it is pressed.
    QPointer<AppButton> button = save_;
    auto store = store_;
    save_->setOnPressed([button, store] {
        if (button)
            detach(store->share(button), "Saving a copy of the backup");
    });
    save_->show();
}

} // namespace kuvra
