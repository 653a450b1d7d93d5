/*
 * Draws one callout for each shift that another cashier left open on this till and runs the force
 * close its button asks for. The constructor subscribes to the availability notifier, and each
 * change it reports rebuilds the callouts from scratch, so no shift is remembered between renders.
 * A confirmed force close ends by invalidating that same notifier, which closes the loop.
 */
#include "pos/presentation/pages/abandoned_shift_notice.h"

#include "pos/application/pos_session_controller.h"
#include "pos/application/pos_store_values.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/dialogs/force_close_dialog.h"
#include "pos/presentation/pos_icons.h"
#include "pos/presentation/widgets/discard_later.h"
#include "pos/presentation/widgets/pos_callout.h"
#include "pos_strings.h"

#include "core/providers/provider_container.h"
#include "sync/detach.h"
#include "ui/molecules/app_toast.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {

AbandonedShiftNotice::AbandonedShiftNotice(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(container.shared_from_this()), availability_(container.read(deviceAvailabilityProvider)),
      session_(container.read(posSessionProvider)), config_(container.read(posConfigProvider)),
      clock_(container.read(posNowProvider))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    connect(availability_.get(), &ChangeNotifier::changed, this, &AbandonedShiftNotice::render);
    render();
}

void AbandonedShiftNotice::render()
{
    // The old callouts go before the state is looked at, so the early returns below leave none
    // behind.
    for (QWidget *old : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        discardLater(old);
    const AsyncValue<TerminalAvailability> &state = availability_->state();
    if (!state.hasValue()) {
        hide();
        return;
    }
    const TerminalAvailability &availability = state.value();
    // With nobody signed in this is empty and equals no cashier's id, so every open shift counts
    // as someone else's.
    const std::optional<QString> me = session_->session()->cashierId();
    QList<TerminalOpenShift> others;
    for (const TerminalOpenShift &shift : availability.openShifts) {
        if (shift.cashierId != me)
            others.append(shift);
    }
    if (others.isEmpty()) {
        hide();
        return;
    }
    const bool stale = availability.isStaleAt(posNow(*clock_), config_->staleAfter);
    const auto &t = posStrings().current().terminal;
    for (qsizetype i = 0; i < others.size(); ++i) {
        // A copy, because the callback captures it and can run long after this loop, when the
        // state it came from may have been replaced.
        const TerminalOpenShift shift = others.at(i);
        auto *callout = new PosCallout(
            {.tone = stale ? StatusTone::danger : StatusTone::warning,
             .title = t.stillOpen.arg(shift.cashierName),
             .message = t.stillOpenMessage,
             .icon = pos_icons::lock,
             .actionLabel = t.forceClose,
             .onAction = [this, shift, terminal = availability.terminal] {
                 detach(forceClose(shift, terminal), "Force close from the open-shift screen");
             }},
            this);
        callout->setObjectName(QStringLiteral("abandoned-") + QString::number(i));
        layout()->addWidget(callout);
        callout->show();
    }
    show();
}

QCoro::Task<void> AbandonedShiftNotice::forceClose(TerminalOpenShift shift, Terminal terminal)
{
    // The notice can be destroyed while the dialog is open. The guarded pointer is then null, and
    // it is tested before anything after the await touches a member.
    QPointer<AbandonedShiftNotice> shown(this);
    // Held for the dialog's whole life: the dialog reads its providers from it.
    std::shared_ptr<ProviderContainer> container = container_;
    const bool closed = co_await showForceCloseDialog(this, *container, shift, terminal);
    if (!closed || !shown)
        co_return;
    showAppToast(this, posStrings().current().terminal.forceClosed.arg(shift.cashierName), AppAlertTone::success);
    emit forceClosed();
    availability_->invalidate();
}

} // namespace kuvra
