/*
 * Runs the approval for closing a shift left open on a terminal: the dialog collects counted cash,
 * notes, a supervisor and a PIN, then verifies and closes through the repository. Edits land in a
 * few members, and showState() derives from them which controls are enabled and what error shows.
 * Pressing confirm or submitting the PIN goes through start(), which launches forceClose() only
 * when allowed() agrees. Success closes the modal with true, which showForceCloseDialog() returns;
 * a failure puts the dialog back into its editable state.
 */
#include "pos/presentation/dialogs/force_close_dialog.h"

#include "pos/application/pos_store_values.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/pos_failure_message.h"
#include "pos/presentation/pos_labels.h"
#include "pos/presentation/pos_time_format.h"
#include "pos/presentation/widgets/pos_glyph.h"
#include "pos/presentation/widgets/rupiah_field.h"
#include "pos_strings.h"

#include "core/providers/provider_container.h"
#include "sync/detach.h"
#include "theme/material/app_fonts.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_select.h"
#include "ui/organisms/app_modal.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace kuvra {
namespace {

constexpr int kMaxWidth = 440;
constexpr int kPadding = 24;
constexpr int kGap = 16;

// The roster as the store holds it now: a manager the Head has added or made active again since
// the last time is offered at once.
std::shared_ptr<AsyncNotifier<QList<ScheduledCashier>>> freshRoster(ProviderContainer &container)
{
    // Invalidating has to come before the read, or the read could hand back the roster loaded
    // earlier.
    container.invalidate(scheduledCashiersProvider);
    return container.read(scheduledCashiersProvider);
}

// The form itself. It holds shared pointers to the repository, config and roster, so they stay
// alive as long as the dialog does, and it never uses the container after construction.
class ForceCloseDialog final : public QWidget {
public:
    // openShift is moved into openShift_ by the initialiser list, so the body must read the member
    // and not the parameter. The container is needed only while this runs.
    ForceCloseDialog(ProviderContainer &container, TerminalOpenShift openShift, Terminal terminal)
        : repository_(container.read(posRepositoryProvider)), config_(container.read(posConfigProvider)),
          roster_(freshRoster(container)), openShift_(std::move(openShift))
    {
        const auto &t = posStrings().current();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
        layout->setSpacing(kGap);

        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(10);
        titleRow->addWidget(new PosGlyph(icons::warning, 24, [](const AppTheme &theme) { return theme.scheme.error; }, this));
        auto *title = new StyledText(t.terminal.title, [](const AppTheme &theme) {
            return scaledTo(theme.textTheme.titleLarge, 18).withWeight(700).withColor(theme.scheme.onSurface);
        }, this);
        title->setObjectName(QStringLiteral("force-title"));
        titleRow->addWidget(title, 1);
        layout->addLayout(titleRow);

        const QDateTime now = posNow(*container.read(posNowProvider));
        auto *explanation = new StyledText(
            t.terminal.explanation.arg(openShift_.cashierName, terminal.name, formatShiftStart(openShift_.openedAt, now)),
            [](const AppTheme &theme) {
                return scaledTo(theme.textTheme.bodyMedium, 14).withColor(theme.scheme.onSurfaceVariant);
            },
            this);
        explanation->setObjectName(QStringLiteral("force-explanation"));
        layout->addWidget(explanation);

        // closingCash_ follows the field through onChanged and stays 0 until an amount is
        // reported, so an untouched field submits 0.
        cash_ = new RupiahField({.label = t.session.actualCash,
                                 .onChanged = [this](Money amount) { closingCash_ = amount; },
                                 .max = config_->maxAmount},
                                this);
        cash_->setObjectName(QStringLiteral("force-cash"));
        layout->addWidget(cash_);
        notes_ = new AppField(t.common.notes + QStringLiteral(" ") + t.common.optional,
                              {.hint = t.common.closingNotesHint, .maxLines = 2}, this);
        notes_->setObjectName(QStringLiteral("force-notes"));
        layout->addWidget(notes_);

        const QString separator = t.terminal.optionSeparator;
        // Starts with no pick and no options; showRoster() fills the options in. A pick goes
        // through choose(), which stores it in the select and refreshes the other controls.
        supervisor_ = new AppSelect<Cashier>(
            std::nullopt, {}, [this](const Cashier &picked) { choose(picked); }, t.terminal.supervisor,
            [separator](const Cashier &cashier) { return cashier.name + separator + roleLabel(cashier.role); },
            t.terminal.supervisorPlaceholder, this);
        supervisor_->setObjectName(QStringLiteral("force-supervisor"));
        layout->addWidget(supervisor_);
        pin_ = new AppField(t.terminal.pin,
                            {.keyboardType = Qt::ImhDigitsOnly,
                             .obscureText = true,
                             .onChanged =
                                 [this](const QString &text) {
                                     // The trimmed text is what allowed() measures and
                                     // forceClose() sends, so spaces around the PIN do not count
                                     // towards its length.
                                     pinText_ = text.trimmed();
                                     showState();
                                 },
                             .onSubmitted = [this](const QString &) { start(); }},
                            this);
        pin_->setObjectName(QStringLiteral("force-pin"));
        layout->addWidget(pin_);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        cancel_ = new AppButton(t.common.cancel, {}, AppButtonVariant::secondary, AppButtonSize::medium, this);
        cancel_->setObjectName(QStringLiteral("force-cancel"));
        buttons->addWidget(cancel_, 1);
        confirm_ = new AppButton(t.terminal.title, {}, AppButtonVariant::primary, AppButtonSize::medium, this);
        confirm_->setObjectName(QStringLiteral("force-confirm"));
        confirm_->setExpand(true);
        buttons->addWidget(confirm_, 1);
        layout->addLayout(buttons);

        // With this as the context object, Qt drops the connection when the dialog is destroyed,
        // even if the roster lives on elsewhere.
        connect(roster_.get(), &ChangeNotifier::changed, this, [this] { showRoster(); });
        // These two calls touch the widgets through member pointers that have no initial value, so
        // they must stay after all the controls are created. The first covers a roster that was
        // already loaded and will not signal.
        showRoster();
        showState();
    }

private:
    // A roster still loading, or one that failed, offers nobody.
    void showRoster()
    {
        // The options are replaced as a whole on every roster change; the shift's cashier id lets
        // that person through whatever their role.
        const AsyncValue<QList<ScheduledCashier>> &state = roster_->state();
        supervisor_->setOptions(state.hasValue() ? forceCloseSupervisors(state.value(), openShift_.cashierId)
                                                 : QList<Cashier>());
    }

    void choose(const Cashier &picked)
    {
        // The value is set first because showState() reads it back to decide whether the PIN field
        // and the confirm button are usable. An error from an earlier attempt is dropped, as it
        // concerned the previous pick.
        supervisor_->setValue(picked);
        error_.reset();
        showState();
    }

    bool allowed() const
    {
        // All three must hold: no attempt running, a supervisor picked, and a PIN of exactly the
        // configured length. With a pinLength of 6, five or seven characters are refused.
        return !busy_ && supervisor_->value().has_value() && pinText_.size() == config_->pinLength;
    }

    void start()
    {
        // Submitting the PIN field arrives here without passing the confirm button, so the check
        // is repeated. It also stops a second attempt while one is running, because forceClose()
        // sets busy_ before it first waits.
        if (allowed())
            detach(forceClose(), "Force close a shift");
    }

    void showState()
    {
        // Every input is locked during an attempt, so what is on screen stays what was sent.
        cash_->setFieldEnabled(!busy_);
        notes_->setFieldEnabled(!busy_);
        supervisor_->setEnabled(!busy_);
        // The PIN belongs to a chosen supervisor, so it cannot be typed before one is picked.
        pin_->setFieldEnabled(!busy_ && supervisor_->value().has_value());
        pin_->setErrorText(error_.value_or(QString()));
        // During an attempt cancel has no handler, so it cannot close the dialog while the store
        // is working.
        cancel_->setOnPressed(busy_ ? std::function<void()>() : [this] { closeAppModal(this, false); });
        confirm_->setLoading(busy_);
        confirm_->setOnPressed(allowed() ? std::function<void()>([this] { start(); }) : std::function<void()>());
    }

    // Must be entered through start(): it dereferences the picked supervisor without checking,
    // relying on allowed() having just proved there is one.
    QCoro::Task<void> forceClose()
    {
        busy_ = true;
        error_.reset();
        showState();
        // The dialog can be destroyed during either wait below while this coroutine still runs.
        // The guarded pointer reveals that afterwards, and the local copies mean that nothing
        // between here and the check reads a member.
        QPointer<ForceCloseDialog> shown(this);
        std::shared_ptr<PosRepository> repository = repository_;
        const QString shiftId = openShift_.shiftId;
        const QString supervisorId = supervisor_->value()->id;
        const QString pin = pinText_;
        const Money cash = closingCash_;
        const QString notes = notes_->text();
        std::optional<QString> failure;
        try {
            // The order matters: a rejected PIN throws, which skips the close. The verified
            // cashier is then handed on as the approver.
            Cashier verified = co_await repository->verifyPin(supervisorId, pin);
            co_await repository->forceCloseShift(shiftId, cash, notes, std::move(verified));
        } catch (...) {
            // The exception is turned into text inside the handler, where std::current_exception()
            // still refers to it. Failures of either call end up here.
            failure = posFailureMessage(std::current_exception());
        }
        // From here on members are used again, so a destroyed dialog has to end the coroutine
        // first.
        if (!shown)
            co_return;
        if (!failure) {
            closeAppModal(this, true);
            co_return;
        }
        // The state is restored before focus is requested, because a disabled Qt widget does not
        // accept focus and the PIN field was disabled for the attempt.
        busy_ = false;
        error_ = failure;
        showState();
        // Back to the PIN, ready to be typed over.
        pin_->lineEdit()->setFocus(Qt::OtherFocusReason);
        pin_->lineEdit()->selectAll();
    }

    std::shared_ptr<PosRepository> repository_;
    std::shared_ptr<PosConfig> config_;
    std::shared_ptr<AsyncNotifier<QList<ScheduledCashier>>> roster_;
    TerminalOpenShift openShift_;
    Money closingCash_ = 0;
    QString pinText_;
    // True from the start of forceClose() until it fails; on success it stays true, so nothing can
    // be submitted again while the modal closes.
    bool busy_ = false;
    // Message of the last failed attempt, cleared by a new pick or a new attempt but not by typing
    // in the PIN.
    std::optional<QString> error_;
    RupiahField *cash_;
    AppField *notes_;
    AppSelect<Cashier> *supervisor_;
    AppField *pin_;
    AppButton *cancel_;
    AppButton *confirm_;
};

} // namespace

QList<Cashier> forceCloseSupervisors(const QList<ScheduledCashier> &roster, const QString &shiftCashierId)
{
    QList<Cashier> supervisors;
    for (const ScheduledCashier &entry : roster) {
        const Cashier &cashier = entry.cashier;
        // One test per entry, so a manager who also opened the shift is listed once. For a roster
        // of admin A, B and C, where B and C are neither manager nor admin and C opened the shift,
        // the result is A, C.
        if (cashier.role == CashierRole::manager || cashier.role == CashierRole::admin || cashier.id == shiftCashierId)
            supervisors.append(cashier);
    }
    return supervisors;
}

QCoro::Task<bool> showForceCloseDialog(QWidget *context, ProviderContainer &container, TerminalOpenShift openShift,
                                       Terminal terminal)
{
    // Returns before the dialog is constructed, so the roster is not reloaded for nothing.
    if (!context)
        co_return false;
    auto *dialog = new ForceCloseDialog(container, std::move(openShift), std::move(terminal));
    dialog->setObjectName(QStringLiteral("force-close-dialog"));
    auto shown = showAppModal(context, dialog, kMaxWidth, false);
    // An empty answer, as when the window goes away, counts as false just like an explicit cancel.
    const std::optional<QVariant> answer = co_await std::move(shown);
    co_return answer && answer->toBool();
}

} // namespace kuvra
