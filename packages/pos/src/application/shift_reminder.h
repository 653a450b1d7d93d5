#pragma once

#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"

#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>

namespace kuvra {

class Clock;
class PosRegisterClock;
class PosSessionController;

// Until when the long-shift reminder is snoozed; forgotten whenever the session's shift id
// changes.
class ShiftReminderSnooze final : public ChangeNotifier {
    Q_OBJECT
public:
    ShiftReminderSnooze(std::shared_ptr<PosSessionController> session, std::shared_ptr<Clock> clock,
                        std::chrono::milliseconds snoozeFor, QObject *parent = nullptr);

    const std::optional<QDateTime> &snoozedUntil() const { return snoozedUntil_; }
    // Snoozed from now for the configured time.
    void snooze();

private:
    void set(std::optional<QDateTime> until);

    std::shared_ptr<PosSessionController> session_;
    std::shared_ptr<Clock> clock_;
    std::chrono::milliseconds snoozeFor_;
    std::optional<QString> shiftId_;
    std::optional<QDateTime> snoozedUntil_;
};

extern const Provider<ShiftReminderSnooze> shiftReminderSnoozeProvider;

// Whether the register shows the long-shift reminder: an open shift that has run at least the
// reminder time at the clock's latest moment, unless snoozed until after that moment. Follows
// the session, the register clock and the snooze.
class ShowShiftReminder final : public ChangeNotifier {
    Q_OBJECT
public:
    ShowShiftReminder(std::shared_ptr<PosSessionController> session, std::shared_ptr<PosRegisterClock> clock,
                      std::shared_ptr<ShiftReminderSnooze> snooze, std::chrono::milliseconds remindAfter,
                      QObject *parent = nullptr);

    bool value() const { return value_; }

private:
    void recompute();

    std::shared_ptr<PosSessionController> session_;
    std::shared_ptr<PosRegisterClock> clock_;
    std::shared_ptr<ShiftReminderSnooze> snooze_;
    std::chrono::milliseconds remindAfter_;
    bool value_ = false;
};

extern const Provider<ShowShiftReminder> showShiftReminderProvider;

} // namespace kuvra
