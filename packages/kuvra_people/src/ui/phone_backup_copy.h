#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;

namespace kuvra {

class AppButton;
class BackupCopyStore;
class ShellLink;
struct KeptBackup;

// The Head page's row about the backup copy on this computer: what is kept, and a button that
// saves a copy of it elsewhere. It reads the store when made and again on every "head" change.
class PhoneBackupCopy final : public QWidget {
    Q_OBJECT
public:
    PhoneBackupCopy(std::shared_ptr<ShellLink> link, std::shared_ptr<BackupCopyStore> store,
                    QWidget *parent = nullptr);
    ~PhoneBackupCopy() override;

private:
    void reload();
    void present(const KeptBackup *kept);

    std::shared_ptr<BackupCopyStore> store_;
    std::shared_ptr<std::function<void()>> stopChanges_;
    std::uint64_t reads_ = 0;
    QLabel *subtitle_;
    AppButton *save_;
};

} // namespace kuvra
