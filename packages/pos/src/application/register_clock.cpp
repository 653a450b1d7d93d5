/*
 * Publishes the local time through a chain of timers: a tick schedules its successor, then takes
 * the new time and tells the listeners.
 */
#include "pos/application/register_clock.h"

#include "pos/ports/pos_ports.h"

#include "core/providers/provider_container.h"

namespace kuvra {
namespace {
constexpr std::chrono::seconds tickEvery{30};
} // namespace

// value_ is read through clock_, which works because the class declares clock_ first.
PosRegisterClock::PosRegisterClock(std::shared_ptr<Clock> clock, QObject *parent)
    : ChangeNotifier(parent), clock_(std::move(clock)), value_(posNow(*clock_))
{
    timer_ = clock_->schedule(tickEvery, [this] { tick(); });
}

// Defined here because the header only forward-declares ScheduledTimer, and destroying timer_
// needs the complete type.
PosRegisterClock::~PosRegisterClock() = default;

void PosRegisterClock::tick()
{
    timer_ = clock_->schedule(tickEvery, [this] { tick(); });
    value_ = posNow(*clock_);
    notifyListeners();
}

const Provider<PosRegisterClock> posClockProvider(QStringLiteral("posClockProvider"), [](ProviderContainer &container) {
    return std::make_shared<PosRegisterClock>(container.read(posNowProvider));
});

} // namespace kuvra
