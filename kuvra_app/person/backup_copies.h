#pragma once

#include "kuvra_people/backup_copy.h"

#include <QNetworkInformation>
#include <QString>

#include <functional>
#include <optional>

namespace kuvra {

// The backup copy in the folder "backup-copy" of the app's data folder: the copy under its own
// name and its record in "kept.json". Every write goes to a ".part" file (a new copy chunk by
// chunk as it arrives), is flushed to disk and then renamed over the old file, so a crash leaves
// either the old or the new file whole. Holds no state: every operation finds the folder anew.
class AppBackupCopies final : public BackupCopyStore {
public:
    // Where "Save a copy" puts the file; none when the person cancels.
    using SaveTarget = std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString suggestedName)>;

    // Without a data folder, the app's own; without a save target, a save dialog.
    explicit AppBackupCopies(QString dataFolder = {}, SaveTarget saveTarget = {});

    QCoro::Task<std::optional<KeptBackup>> kept() override;
    QCoro::Task<std::unique_ptr<BackupCopyWriter>> write(QString name) override;
    QCoro::Task<void> share(QWidget *context) override;
    QCoro::Task<void> clear() override;

    QString folder() const;

private:
    QString dataFolder_;
    SaveTarget saveTarget_;
};

// Whether the network is unmetered: Wi-Fi or Ethernet. Without a way to tell, false.
QCoro::Task<bool> onUnmeteredNetwork();
bool isUnmetered(QNetworkInformation::TransportMedium medium);

} // namespace kuvra
