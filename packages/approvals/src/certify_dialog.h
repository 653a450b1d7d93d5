#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <nlohmann/json.hpp>

class QCheckBox;

namespace kuvra {
class AppField;
}

namespace kuvra::approvals {

// Makes a device that asks to become an approver into one: an approval certificate for the
// asking device's key, signed with this device's approval key once the user confirms, sent as
// the signed command "approval.certify". Closes after a successful send and stays, as the user
// left it, after any failure (no approval key, a cancelled prompt, a bad key, the Head's
// refusal). Open it through inSection.
class CertifyDialog final : public QDialog {
    Q_OBJECT
public:
    // ask: the object "approval.asks" gave for the asking device.
    explicit CertifyDialog(nlohmann::json ask, QWidget *parent = nullptr);

    QCoro::Task<void> certify();

private:
    nlohmann::json ask_;
    AppField *roles_;
    QCheckBox *canAppoint_;
};

// The roles typed: split at every ",", trimmed, empty pieces dropped, in order.
QStringList rolesOf(const QString &text);

} // namespace kuvra::approvals
