/*
 * Decides when the long-shift reminder is visible. One object keeps the time until which it is
 * snoozed, the other combines that with the session's shift and the register clock's moment into a
 * single flag. Both listen for changes and notify only when their own value really changes, so a
 * clock tick that alters nothing does not disturb the screens.
 */
#include "pos/application/shift_reminder.h"

#include "pos/application/pos_session_controller.h"
#include "pos/application/register_clock.h"
#include "pos/ports/pos_ports.h"

#include "core/providers/provider_container.h"

namespace kuvra {

// Starting from the session's present shift id means that the first change signal is compared with
// a real state and not with an empty one.
ShiftReminderSnooze::ShiftReminderSnooze(std::shared_ptr<PosSessionController> session, std::shared_ptr<Clock> clock,
                                         std::chrono::milliseconds snoozeFor, QObject *parent)
    : ChangeNotifier(parent), session_(std::move(session)), clock_(std::move(clock)), snoozeFor_(snoozeFor),
      shiftId_(session_->session()->shiftId())
{
    connect(session_.get(), &ChangeNotifier::changed, this, [this] {
        // The session may signal for reasons other than a new shift; those must leave a running
        // snooze alone.
        std::optional<QString> shiftId = session_->session()->shiftId();
        if (shiftId == shiftId_)
            return;
        shiftId_ = std::move(shiftId);
        set(std::nullopt);
    });
}

// The start is read from clock_ directly, not from the register clock, whose value can be up to 30
// seconds old. With the default of one hour, a snooze at 17:10 lasts until 18:10.
void ShiftReminderSnooze::snooze() { set(posNow(*clock_).addMSecs(snoozeFor_.count())); }

void ShiftReminderSnooze::set(std::optional<QDateTime> until)
{
    if (until == snoozedUntil_)
        return;
    snoozedUntil_ = std::move(until);
    notifyListeners();
}

const Provider<ShiftReminderSnooze> shiftReminderSnoozeProvider(QStringLiteral("shiftReminderSnoozeProvider"),
                                                                [](ProviderContainer &container) {
    return std::make_shared<ShiftReminderSnooze>(container.read(posSessionProvider), container.read(posNowProvider),
                                                 container.read(posConfigProvider)->reminderSnooze);
});

ShowShiftReminder::ShowShiftReminder(std::shared_ptr<PosSessionController> session,
                                     std::shared_ptr<PosRegisterClock> clock,
                                     std::shared_ptr<ShiftReminderSnooze> snooze, std::chrono::milliseconds remindAfter,
                                     QObject *parent)
    : ChangeNotifier(parent), session_(std::move(session)), clock_(std::move(clock)), snooze_(std::move(snooze)),
      remindAfter_(remindAfter)
{
    // Computed once before connecting, so value() is right from the start without waiting for a
    // signal.
    recompute();
    connect(session_.get(), &ChangeNotifier::changed, this, &ShowShiftReminder::recompute);
    connect(clock_.get(), &ChangeNotifier::changed, this, &ShowShiftReminder::recompute);
    connect(snooze_.get(), &ChangeNotifier::changed, this, &ShowShiftReminder::recompute);
}

void ShowShiftReminder::recompute()
{
    const std::optional<Shift> &shift = session_->session()->shift;
    const QDateTime &now = clock_->value();
    const std::optional<QDateTime> &snoozedUntil = snooze_->snoozedUntil();
    // The snooze ends at its exact moment, since only an earlier time hides the reminder. With the
    // default nine hours, a shift opened at 08:00 shows it from the first tick at or after 17:00;
    // snoozed until 18:10, it returns with the first tick from then on.
    const bool show = shift && shift->status == ShiftStatus::open && !(snoozedUntil && now < *snoozedUntil)
        && shift->durationAt(now) >= remindAfter_;
    if (show == value_)
        return;
    value_ = show;
    notifyListeners();
}

const Provider<ShowShiftReminder> showShiftReminderProvider(QStringLiteral("showShiftReminderProvider"),
                                                            [](ProviderContainer &container) {
    return std::make_shared<ShowShiftReminder>(container.read(posSessionProvider), container.read(posClockProvider),
                                               container.read(shiftReminderSnoozeProvider),
                                               container.read(posConfigProvider)->shiftReminderAfter);
});

} // namespace kuvra
