#pragma once

#include "head_link/device_state.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace kuvra {

class ShellLink;

namespace phone {

class TopicWatch;

// Devices that ask to become a branch's head, for the owner to certify or decline. Certifying
// issues a head certificate signed by this phone's device key and proves the owner's presence
// with a second signature by the owner's approval key. Takes no room while nothing is asked;
// reads again on every "heads" change.
class BranchHeads final : public QWidget {
    Q_OBJECT
public:
    BranchHeads(ShellState phone, std::shared_ptr<ShellLink> link, QWidget *parent = nullptr);
    ~BranchHeads() override;

private:
    QCoro::Task<void> read();
    QCoro::Task<void> certify(nlohmann::json ask);
    QCoro::Task<void> refuse(nlohmann::json ask);
    void say(const QString &text);
    void rebuild();

    ShellState phone_;
    std::shared_ptr<ShellLink> link_;
    QList<nlohmann::json> asks_;
    bool busy_ = false;
    QVBoxLayout *lines_;
    std::unique_ptr<TopicWatch> watch_;
};

} // namespace phone
} // namespace kuvra
