#pragma once

#include "head_link/device_state.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace kuvra {

class ShellLink;
class StyledText;

// The "This phone" page: whether this device reaches the Head, its role and approval rights, the
// browser sign-in codes, leaving the company, and on the owner's device the company-wide
// controls. Built for one ShellState; the workspace builds a new page when the state changes.
// It follows the link's connection events while it lives. Leaving and re-enrolling go through
// the workspace controller of the nearest provider scope.
class PhonePage final : public QWidget {
    Q_OBJECT
public:
    PhonePage(ShellState phone, std::shared_ptr<ShellLink> link, QWidget *parent = nullptr);
    ~PhonePage() override;

private:
    QCoro::Task<void> readInfo();
    QCoro::Task<void> followConnection();
    QCoro::Task<void> tryAgain();
    QCoro::Task<void> leave(QString title, QString text, QString confirm);
    void showTitle();
    void showConnection();
    void open(QWidget *page);
    QWidget *movingNotice();

    ShellState phone_;
    std::shared_ptr<ShellLink> link_;
    std::optional<QString> headName_;
    std::uint64_t infoReads_ = 0;
    bool connected_ = false;
    StyledText *title_;
    QVBoxLayout *connectionSlot_;
    std::function<void()> stopConnection_;
};

} // namespace kuvra
