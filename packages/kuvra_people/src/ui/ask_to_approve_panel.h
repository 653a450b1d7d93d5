#pragma once

#include "head_link/device_state.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

namespace kuvra {

class AppButton;
class ShellLink;
class StyledText;

namespace phone {

class TopicWatch;

// Asks the owner for approval rights: makes this phone's approval key and sends its public key
// to the Head. When set up, on every "approval" change, whenever it is shown again and after an
// ask it fetches this phone's approval certificate and, once one is issued for this phone, hands
// it to the workspace to keep. An ask first looks for such a certificate and keeps it instead of
// making a new key: a certified key is never replaced.
class AskToApprove final : public QWidget {
    Q_OBJECT
public:
    AskToApprove(ShellState phone, std::shared_ptr<ShellLink> link, QWidget *parent = nullptr);
    ~AskToApprove() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // True when the Head holds a certificate for this phone and the workspace now keeps it.
    // Failures of the read pass out.
    QCoro::Task<bool> keepIssued();
    QCoro::Task<void> collect();
    QCoro::Task<void> ask();
    void rebuild();

    ShellState phone_;
    std::shared_ptr<ShellLink> link_;
    bool busy_ = false;
    bool asked_ = false;
    bool shown_ = false;
    std::optional<QString> error_;
    StyledText *title_;
    StyledText *errorLabel_;
    AppButton *button_;
    std::unique_ptr<TopicWatch> watch_;
};

} // namespace phone
} // namespace kuvra
