#pragma once

#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"

#include <QDateTime>

#include <memory>

namespace kuvra {

class Clock;
class ScheduledTimer;

// The register's clock: the present moment (local time) at once, then a new one every 30
// seconds for as long as it lives.
class PosRegisterClock final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit PosRegisterClock(std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~PosRegisterClock() override;

    const QDateTime &value() const { return value_; }

private:
    void tick();

    std::shared_ptr<Clock> clock_;
    QDateTime value_;
    std::unique_ptr<ScheduledTimer> timer_;
};

extern const Provider<PosRegisterClock> posClockProvider;

} // namespace kuvra
