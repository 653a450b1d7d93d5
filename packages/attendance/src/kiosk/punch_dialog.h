#pragma once

#include "attendance/kiosk/local_kiosk.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <memory>

namespace kuvra {

class AppButton;
class AppField;
class AppSegmented;
class StyledText;

// One person's punch at the kiosk: clock-in or clock-out (clock-out offered first to someone who
// clocked in today) and the PIN, 4 to 6 characters. It closes accepted with its greeting after a
// punch is written, and stays open with the PIN still typed after a wrong PIN, a lock, a declined
// sign-in or a punch that could not be written.
class PunchDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int minPinLength = 4;
    static constexpr int maxPinLength = 6;

    PunchDialog(std::shared_ptr<LocalKiosk> kiosk, KioskPerson person, KioskSignInGate signInGate,
                QWidget *parent = nullptr);

    // The greeting of the punch written; empty until then.
    const QString &greeting() const { return greeting_; }
    const QString &kind() const { return kind_; }

private:
    bool canPunch() const;
    void startPunch();
    QCoro::Task<void> punch();
    void showError(const QString &text);
    void refresh();

    std::shared_ptr<LocalKiosk> kiosk_;
    KioskPerson person_;
    KioskSignInGate signInGate_;
    QString kind_;
    bool busy_ = false;
    QString greeting_;

    AppSegmented *kinds_;
    AppField *pin_;
    StyledText *counter_;
    AppButton *confirm_;
};

} // namespace kuvra
