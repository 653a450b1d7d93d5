#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace kuvra {

class Clock;
class PosDeviceController;
class ProviderContainer;
class ScheduledTimer;

// The first screen of the till: registers this device when first shown, checks the registration
// again every 15 seconds on the sales module's clock, and shows where it stands, the code to give
// the owner and a failed start. It never navigates: the router's guard leaves it once the
// registration is active.
class DeviceGatePage final : public QWidget {
    Q_OBJECT
public:
    explicit DeviceGatePage(ProviderContainer &container, QWidget *parent = nullptr);
    ~DeviceGatePage() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Registers the device; a failure is shown until the next start or the next good check.
    QCoro::Task<void> start();
    // The periodic check: a start while there is no registration, a fresh read while it is not
    // active. Its failures are not shown.
    QCoro::Task<void> tick();
    void armTimer();
    void rebuild();

    std::shared_ptr<PosDeviceController> device_;
    std::shared_ptr<Clock> clock_;
    bool busy_ = false;
    std::optional<QString> error_;
    std::unique_ptr<ScheduledTimer> timer_;
    bool started_ = false;
    QWidget *content_;
};

} // namespace kuvra
