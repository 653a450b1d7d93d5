#pragma once

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;

namespace kuvra {

class ShellLink;
class StyledText;

namespace phone {

class TopicWatch;

// Whether the company's phones are woken by push messages, with a switch that changes it. Takes
// no room until the Head's status has been read; reads again on every "push" change.
class WakeUps final : public QWidget {
    Q_OBJECT
public:
    explicit WakeUps(std::shared_ptr<ShellLink> link, QWidget *parent = nullptr);
    ~WakeUps() override;

private:
    QCoro::Task<void> read();
    QCoro::Task<void> set(bool enabled);
    void present();

    std::shared_ptr<ShellLink> link_;
    std::optional<nlohmann::json> status_;
    bool busy_ = false;
    StyledText *text_;
    QCheckBox *switch_;
    std::unique_ptr<TopicWatch> watch_;
};

} // namespace phone
} // namespace kuvra
