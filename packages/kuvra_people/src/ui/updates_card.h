#pragma once

#include "sync/certificate.h"
#include "updates/quiet_hours.h"

#include <nlohmann/json.hpp>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kuvra {

class ShellLink;

// Minutes after midnight in the Head's zone moved to this device's zone, in 0 to 1439. Both
// offsets are whole minutes ahead of UTC.
int shiftQuiet(int minutes, int headOffset, int deviceOffset);
// "02.00": hours and minutes as two digits each.
QString clockText(int minutes);
// "Installs 09.00–12.00", on this device's clock.
QString quietLine(const QuietHours &quiet, int deviceOffset);
// When a hold ends, in local time as "5/3 02.00"; empty unless holdEnds is a time as text.
QString holdDay(const nlohmann::json &holdEnds);
// The one line that says why a release is not installed yet, or empty.
QString whyWaiting(const nlohmann::json &release, const QuietHours &quiet, int deviceOffset);
// A device of "blockedBy" or "cutOff": its name, or "Device " and its id.
QString deviceName(const nlohmann::json &device);

// The Head's update state on the Head page, and the owner's controls over it: automatic updates,
// pausing, quiet hours, approving or skipping a release, installing at once and looking for
// updates. It reads "update.status" when first shown and again on every "update" notice and
// after every command; a failed read is silent and keeps what is shown. An approval and the
// switch to automatic updates are signed with this phone's approval key, which needs the
// workspace's configuration and controller in the widget's provider scope. Only the owner's
// certificate gets the controls; everyone may read a release's terms.
class UpdatesCard final : public QWidget {
    Q_OBJECT
public:
    UpdatesCard(std::shared_ptr<ShellLink> link, DeviceCertificate certificate, QWidget *parent = nullptr);
    ~UpdatesCard() override;

    bool busy() const { return busy_; }
    // The text at the card's foot, if any.
    const std::optional<QString> &error() const { return error_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool owner() const;
    QCoro::Task<void> read();
    QCoro::Task<void> command(QString name, nlohmann::json arguments = nlohmann::json::object());
    QCoro::Task<std::optional<QString>> sign(QByteArray bytes, QString reason);
    QCoro::Task<void> approve(nlohmann::json release, bool leaving);
    QCoro::Task<void> setAutomatic(bool on);
    QCoro::Task<void> pickQuiet();
    QCoro::Task<void> readTerms(QString kind);
    void fail(const QString &reason);
    void run(QCoro::Task<void> task);

    void rebuild();
    QWidget *unavailable() const;
    QWidget *content();
    void addRelease(QVBoxLayout *layout, const nlohmann::json &release, const QuietHours &quiet);

    std::shared_ptr<ShellLink> link_;
    DeviceCertificate certificate_;
    std::optional<nlohmann::json> status_;
    bool busy_ = false;
    std::optional<QString> error_;
    bool subscribed_ = false;
    std::shared_ptr<std::function<void()>> stopChanges_;
    std::uint64_t reads_ = 0;
    QVBoxLayout *layout_;
    QWidget *content_ = nullptr;
};

} // namespace kuvra
