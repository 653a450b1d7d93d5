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
// to the Head. On every "approval" change it fetches this phone's approval certificate and,
// once one is issued for this phone, hands it to the workspace to keep.
class AskToApprove final : public QWidget {
    Q_OBJECT
public:
    AskToApprove(ShellState phone, std::shared_ptr<ShellLink> link, QWidget *parent = nullptr);
    ~AskToApprove() override;

private:
    QCoro::Task<void> collect();
    QCoro::Task<void> ask();
    void rebuild();

    ShellState phone_;
    std::shared_ptr<ShellLink> link_;
    bool busy_ = false;
    bool asked_ = false;
    std::optional<QString> error_;
    StyledText *title_;
    StyledText *errorLabel_;
    AppButton *button_;
    std::unique_ptr<TopicWatch> watch_;
};

} // namespace phone
} // namespace kuvra
