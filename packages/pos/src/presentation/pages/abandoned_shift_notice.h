#pragma once

#include "pos/domain/terminal.h"

#include "core/providers/async_value.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

namespace kuvra {

class Clock;
class PosSessionController;
class ProviderContainer;
struct PosConfig;

// Other cashiers' shifts left open on this till, one callout each, offering to force-close them
// with a supervisor's approval: in the danger tone once the till counts as abandoned, in the
// warning tone before. Shows nothing while this till's availability loads, when it fails, or
// when only the signed-in cashier's own shift is open. After a force close it says so in a toast,
// reports forceClosed and reads the availability again.
class AbandonedShiftNotice final : public QWidget {
    Q_OBJECT
public:
    AbandonedShiftNotice(ProviderContainer &container, QWidget *parent = nullptr);

signals:
    void forceClosed();

private:
    void render();
    QCoro::Task<void> forceClose(TerminalOpenShift shift, Terminal terminal);

    std::shared_ptr<ProviderContainer> container_;
    std::shared_ptr<AsyncNotifier<TerminalAvailability>> availability_;
    std::shared_ptr<PosSessionController> session_;
    std::shared_ptr<PosConfig> config_;
    std::shared_ptr<Clock> clock_;
};

} // namespace kuvra
