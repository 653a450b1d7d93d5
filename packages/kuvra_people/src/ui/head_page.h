#pragma once

#include "sync/certificate.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kuvra {

class AppIconButton;
class PhoneBackupCopy;
class ShellLink;
class UpdatesCard;

// Where the owner and the administrators look after the Head they are connected to: its state
// and warnings, enrolment offers, devices, backups, the relay and, on the HQ head, the company
// secret, root-key recovery and app updates. It reads "head.status" and then "head.devices" when
// made, after every command that succeeded and on Reload (F5), which is not offered after a
// failed load. Every change is a signed command through link; one runs at a time, and its
// result or refusal shows under the header. certificate is this device's own.
class HeadPage final : public QWidget {
    Q_OBJECT
public:
    HeadPage(std::shared_ptr<ShellLink> link, DeviceCertificate certificate, QWidget *parent = nullptr);
    ~HeadPage() override;

    // Loads again, unless the last load failed.
    void reload();

    bool busy() const { return busy_; }
    const std::optional<QString> &message() const { return message_; }
    // The last enrolment code the Head offered.
    const std::optional<QString> &code() const { return code_; }

private:
    enum class Phase { loading, failed, loaded };

    QCoro::Task<void> load();
    QCoro::Task<void> command(QString name, nlohmann::json arguments = nlohmann::json::object());
    QCoro::Task<std::optional<QString>> ask(QString title, QString initial);
    QCoro::Task<void> editRelay();
    void send(const QString &name, nlohmann::json arguments = nlohmann::json::object());

    void rebuild();
    QWidget *list();
    void addHeader(QVBoxLayout *layout);
    void addEnrolment(QVBoxLayout *layout);
    void addCode(QVBoxLayout *layout);
    void addDevices(QVBoxLayout *layout);
    void addBackups(QVBoxLayout *layout);
    void addSettings(QVBoxLayout *layout);
    void addSecurity(QVBoxLayout *layout);
    bool hq() const;
    bool owner() const;
    void park();

    std::shared_ptr<ShellLink> link_;
    DeviceCertificate certificate_;
    Phase phase_ = Phase::loading;
    QString failure_;
    nlohmann::json status_;
    nlohmann::json devices_;
    std::uint64_t loads_ = 0;
    std::optional<QString> code_;
    std::optional<QString> message_;
    bool busy_ = false;

    AppIconButton *reloadButton_;
    QVBoxLayout *body_;
    QWidget *content_ = nullptr;
    // Made once and moved into each new list, so they keep their state and subscriptions.
    QPointer<UpdatesCard> updates_;
    QPointer<PhoneBackupCopy> copy_;
};

} // namespace kuvra
