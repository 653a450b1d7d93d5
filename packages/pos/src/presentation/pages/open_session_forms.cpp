/*
 * Builds the forms that resume, open or close a shift through the session controller. In the
 * opening and closing forms, the cash field's callback stores the amount in a member, and a press
 * starts a coroutine that sends it with the notes. Both keep their state in busy_ and error_, and
 * showState() copies that state to the controls, so it has to run after a change to either. A
 * failed call unlocks the form for another try, while a successful one leaves it locked for its
 * host to replace. The resuming form passes its shift straight on and has no waiting state.
 */
#include "pos/presentation/pages/open_session_forms.h"

#include "pos/application/pos_session_controller.h"
#include "pos/application/pos_store_values.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/pos_failure_message.h"
#include "pos/presentation/pos_icons.h"
#include "pos/presentation/pos_labels.h"
#include "pos/presentation/pos_time_format.h"
#include "pos/presentation/widgets/discard_later.h"
#include "pos/presentation/widgets/pos_callout.h"
#include "pos/presentation/widgets/pos_info_tile.h"
#include "pos/presentation/widgets/pos_summary_row.h"
#include "pos/presentation/widgets/pos_tinted_box.h"
#include "pos/presentation/widgets/rupiah_field.h"
#include "pos_strings.h"

#include "core/providers/provider_container.h"
#include "sync/detach.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kGap = 16;
constexpr int kBoxPadding = 14;
constexpr double kSummaryPixels = 13;

const PosColorOf warningTone = [](const AppTheme &theme) { return theme.tokens.warning; };
const PosColorOf dangerTone = [](const AppTheme &theme) { return theme.scheme.error; };
const PosColorOf successTone = [](const AppTheme &theme) { return theme.tokens.success; };

// The widget must not have a layout yet, since Qt refuses to install a second one.
QVBoxLayout *column(QWidget *widget)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    return layout;
}

QString labelWithNotes()
{
    const auto &common = posStrings().current().common;
    return common.notes + QStringLiteral(" ") + common.optional;
}

// A shift's branch as people know it: its name, or its id when it has none.
QString branchOf(const Shift &shift) { return shift.branchName.value_or(shift.branchId); }

// A label and value in an outlined box.
class FramedRow final : public QWidget {
public:
    FramedRow(const QString &label, const QString &value, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(kBoxPadding, 12, kBoxPadding, 12);
        auto *row = new PosSummaryRow({.label = label, .value = value, .emphasised = true, .fontSize = 14}, this);
        layout->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The theme is looked up on each paint, so a repaint is enough to pick up changed colours.
        const AppTheme &theme = controlTheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme.scheme.outline, 1));
        painter.setBrush(theme.scheme.surfaceContainerLow);
        // A 1-pixel pen is centred on its path, so the path is moved in by half a pixel to keep
        // the stroke inside the widget. At a width of 200 it runs from 0.5 to 199.5, and the 11.5
        // radius plus half the pen gives an outer corner of 12.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    }
};

// Puts a danger callout with text into slot in place of the one shown, or takes it away.
PosCallout *replaceError(QVBoxLayout *slot, PosCallout *shown, const std::optional<QString> &text, const QString &name,
                         QWidget *parent)
{
    // The caller must store the returned pointer in place of shown, which is given up here even
    // when the new text is the same. A null result means that no error is on view.
    discardLater(shown);
    if (!text)
        return nullptr;
    auto *callout = new PosCallout({.tone = StatusTone::danger, .title = *text, .icon = pos_icons::errorOutline}, parent);
    callout->setObjectName(name);
    // This also moves the callout from parent to the slot's holder widget.
    slot->addWidget(callout);
    callout->show();
    return callout;
}

QWidget *errorSlot(QVBoxLayout **slot, QWidget *parent)
{
    // The holder exists so that the slot can be hidden whole. A hidden widget takes no room in the
    // form's column, while an empty visible one would still cost a 16-pixel gap. showState()
    // reaches it as the slot's parentWidget().
    auto *holder = new QWidget(parent);
    *slot = new QVBoxLayout(holder);
    (*slot)->setContentsMargins(0, 0, 0, 0);
    return holder;
}

} // namespace

ShiftTerminalIdentity::ShiftTerminalIdentity(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), terminal_(container.read(deviceTerminalProvider)), config_(container.read(posConfigProvider))
{
    const auto &t = posStrings().current().session;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The till's tile is replaced whenever the terminal changes. Its own layout keeps its place as
    // the left half of the row, which appending to the row itself would lose.
    tillSlot_ = new QVBoxLayout;
    tillSlot_->setContentsMargins(0, 0, 0, 0);
    row->addLayout(tillSlot_, 1);

    // Needs a session to exist; the cashier in it may be absent. This is read once, so the
    // person's tile stays as built while the till's tile follows the terminal.
    const std::optional<Cashier> cashier = container.read(posSessionProvider)->session()->cashier;
    auto *person = new PosInfoTile({.label = t.cashier,
                                    .icon = pos_icons::person,
                                    .value = cashier ? cashier->name : t.noCashier.toString(),
                                    .detail = cashier ? roleLabel(cashier->role) : QString()},
                                   this);
    person->setObjectName(QStringLiteral("identity-cashier"));
    row->addWidget(person, 1, Qt::AlignTop);
    connect(terminal_.get(), &ChangeNotifier::changed, this, &ShiftTerminalIdentity::showTill);
    showTill();
}

void ShiftTerminalIdentity::showTill()
{
    const auto &t = posStrings().current().session;
    // Stays empty until the terminal's state has a value. The tile's main text comes from the
    // configuration, so the till has its name even then.
    QString detail;
    if (terminal_->state().hasValue()) {
        const Terminal &terminal = terminal_->state().value();
        detail = terminal.code + t.terminalSeparator + terminal.branchName;
    }
    discardLater(till_);
    till_ = new PosInfoTile({.label = t.till, .icon = pos_icons::desktop, .value = config_->terminalName, .detail = detail},
                            this);
    till_->setObjectName(QStringLiteral("identity-till"));
    tillSlot_->addWidget(till_, 0, Qt::AlignTop);
    till_->show();
}

// Writes the shift's figures once as text, so a changed shift needs a new box. It has four rows in
// the warning tone, or six in the danger tone when otherBranch adds the branch and the cashier.
ShiftSummaryBox::ShiftSummaryBox(const Shift &shift, bool otherBranch, const PosConfig &config, const QDateTime &now,
                                 QWidget *parent)
    : QWidget(parent)
{
    const auto &t = posStrings().current().session;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new PosTintedBox(otherBranch ? dangerTone : warningTone, this);
    box->setObjectName(QStringLiteral("summary-box"));
    outer->addWidget(box);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(kBoxPadding, kBoxPadding, kBoxPadding, kBoxPadding);
    rows->setSpacing(8);
    auto add = [&](const char *name, char16_t icon, const QString &label, const QString &value) {
        auto *row = new PosSummaryRow({.label = label, .value = value, .icon = icon, .fontSize = kSummaryPixels}, box);
        row->setObjectName(QString::fromLatin1(name));
        rows->addWidget(row);
    };
    if (otherBranch) {
        // otherBranch is the caller's word and is not checked against the ids. If the shift
        // carries this till's branch id after all, the configured name is used, as the shift's own
        // name may be missing.
        add("summary-branch", pos_icons::store, t.branch,
            shift.branchId == config.branchId ? config.branchName : branchOf(shift));
        add("summary-cashier", pos_icons::person, t.cashier, shift.cashierName);
    }
    add("summary-started", pos_icons::schedule, t.started, formatShiftStart(shift.openedAt, now));
    add("summary-opening", pos_icons::wallet, t.openingCash, rupiah(shift.openingCash));
    add("summary-transactions", pos_icons::receipt, t.transactions,
        t.transactionCount.arg(QString::number(shift.totalTransactions)));
    add("summary-sales", pos_icons::payments, t.totalSales, rupiah(shift.totalSales));
}

ResumeForm::ResumeForm(ProviderContainer &container, Shift shift, std::function<void()> onNewShift, QWidget *parent)
    : QWidget(parent)
{
    const auto &t = posStrings().current().session;
    std::shared_ptr<PosSessionController> session = container.read(posSessionProvider);
    const auto config = container.read(posConfigProvider);
    auto *layout = column(this);
    layout->addWidget(new ShiftTerminalIdentity(container, this));

    auto *previous = new QVBoxLayout;
    previous->setSpacing(8);
    auto *caption = new StyledText(t.previousShift, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.labelLarge, 13).withWeight(700).withColor(theme.scheme.onSurface);
    }, this);
    caption->setObjectName(QStringLiteral("session-previous"));
    previous->addWidget(caption);
    // Passing false leaves out the branch and cashier rows and picks the warning tone.
    auto *summary = new ShiftSummaryBox(shift, false, *config, posNow(*container.read(posNowProvider)), this);
    summary->setObjectName(QStringLiteral("shift-summary"));
    previous->addWidget(summary);
    layout->addLayout(previous);

    auto *callout = new PosCallout({.tone = StatusTone::warning, .title = t.stillOpen, .message = t.stillOpenMessage}, this);
    callout->setObjectName(QStringLiteral("session-still-open"));
    layout->addWidget(callout);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    // The handler outlives this constructor, so it holds its own copy of the shift and a share in
    // the controller.
    auto *resume = new AppButton(t.resume, [session, shift] { session->resumeShift(shift); }, AppButtonVariant::primary,
                                 AppButtonSize::large, this);
    resume->setObjectName(QStringLiteral("session-resume"));
    resume->setExpand(true);
    buttons->addWidget(resume);
    // This button does not touch the session: what follows a press is up to the caller's callback.
    auto *fresh = new AppButton(t.newShift, std::move(onNewShift), AppButtonVariant::secondary, AppButtonSize::medium, this);
    fresh->setObjectName(QStringLiteral("session-new-shift"));
    fresh->setExpand(true);
    buttons->addWidget(fresh);
    layout->addLayout(buttons);
}

NewShiftForm::NewShiftForm(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), session_(container.read(posSessionProvider))
{
    const auto &t = posStrings().current();
    const auto config = container.read(posConfigProvider);
    auto *layout = column(this);
    layout->addWidget(new ShiftTerminalIdentity(container, this));

    // The form does not read the amount back from the field when it submits. openingCash_ holds
    // whatever the last onChanged reported.
    cash_ = new RupiahField({.label = t.session.openingCash + t.common.requiredMark,
                             .onChanged = [this](Money amount) { openingCash_ = amount; },
                             .max = config->maxAmount,
                             .note = t.session.openingCashHint,
                             .autofocus = true},
                            this);
    cash_->setObjectName(QStringLiteral("session-opening-cash"));
    layout->addWidget(cash_);
    notes_ = new AppField(labelWithNotes(), {.hint = t.common.openingNotesHint, .maxLines = 2}, this);
    notes_->setObjectName(QStringLiteral("session-notes"));
    layout->addWidget(notes_);
    layout->addWidget(errorSlot(&errorSlot_, this));
    // Made without an action; showState() gives it one at the end of the constructor, once all the
    // controls it touches exist.
    open_ = new AppButton(t.session.open, {}, AppButtonVariant::primary, AppButtonSize::large, this);
    open_->setObjectName(QStringLiteral("session-open"));
    open_->setExpand(true);
    layout->addWidget(open_);
    showState();
}

void NewShiftForm::showState()
{
    // While busy, the fields are locked and the button's action is empty, so a press has nothing
    // to run. The error's holder is visible exactly when there is a callout in it.
    cash_->setFieldEnabled(!busy_);
    notes_->setFieldEnabled(!busy_);
    open_->setLoading(busy_);
    open_->setOnPressed(busy_ ? std::function<void()>() : [this] { detach(open(), "Open shift"); });
    errorCallout_ = replaceError(errorSlot_, errorCallout_, error_, QStringLiteral("session-error"), this);
    errorSlot_->parentWidget()->setVisible(errorCallout_ != nullptr);
}

void NewShiftForm::clearError()
{
    // busy_ is left alone, so clearing an error while open() is waiting does not unlock the form.
    error_.reset();
    showState();
}

QCoro::Task<void> NewShiftForm::open()
{
    if (busy_)
        co_return;
    // Set before the call is awaited, so a second open() returns at the test above. Dropping the
    // old error at the same time takes its callout away during the new try.
    busy_ = true;
    error_.reset();
    showState();
    // The form may be gone when the call returns, so the outcome is kept in locals and shown is
    // tested before any member is used.
    QPointer<NewShiftForm> shown(this);
    std::shared_ptr<PosSessionController> session = session_;
    std::optional<QString> failure;
    try {
        co_await session->openShift(notes_->text(), openingCash_);
    } catch (...) {
        failure = posFailureMessage(std::current_exception());
    }
    // After a success busy_ stays set on purpose of the lock: until the form is removed, another
    // press cannot open a second shift.
    if (!shown || !failure)
        co_return;
    busy_ = false;
    error_ = failure;
    showState();
}

// Members are initialised in the order the class declares them, so inputs_ has to come before
// expected_, and expected_ before actual_. Starting actual_ at the expected cash matches the
// field's initial value: a cashier who changes nothing sends exactly that amount.
CloseExistingForm::CloseExistingForm(ProviderContainer &container, Inputs inputs, QWidget *parent)
    : QWidget(parent), session_(container.read(posSessionProvider)), inputs_(std::move(inputs)),
      expected_(inputs_.shift.expectedCash()), actual_(expected_)
{
    const auto &t = posStrings().current();
    const auto config = container.read(posConfigProvider);
    // Refers to the member, because the parameter inputs has already been moved from.
    const Shift &shift = inputs_.shift;
    auto *layout = column(this);

    PosCallout *callout = nullptr;
    if (inputs_.otherBranch) {
        callout = new PosCallout({.tone = StatusTone::danger,
                                  .title = t.session.openAtOtherBranch,
                                  .message = t.session.openAtOtherBranchMessage.arg(branchOf(shift)),
                                  .icon = pos_icons::warning},
                                 this);
    } else {
        callout = new PosCallout({.tone = StatusTone::info, .title = t.session.closePrevious,
                                  .message = t.session.closePreviousMessage},
                                 this);
    }
    callout->setObjectName(QStringLiteral("session-close-callout"));
    layout->addWidget(callout);
    // For another branch the cashier first sees whose shift this is and where it was opened;
    // otherwise the callout is enough.
    if (inputs_.otherBranch) {
        auto *summary = new ShiftSummaryBox(shift, true, *config, posNow(*container.read(posNowProvider)), this);
        summary->setObjectName(QStringLiteral("shift-summary"));
        layout->addWidget(summary);
    }

    auto *expected = new FramedRow(t.session.expectedCash, rupiah(expected_), this);
    expected->setObjectName(QStringLiteral("session-expected"));
    layout->addWidget(expected);

    auto *cash = new QVBoxLayout;
    cash->setSpacing(8);
    // Each edit updates actual_ before showDifference() runs, since both the difference and its
    // colour are worked out from it.
    cash_ = new RupiahField({.label = t.session.actualCash + t.common.requiredMark,
                             .onChanged =
                                 [this](Money amount) {
                                     actual_ = amount;
                                     showDifference();
                                 },
                             .initialValue = expected_,
                             .max = config->maxAmount},
                            this);
    cash_->setObjectName(QStringLiteral("session-actual-cash"));
    cash->addWidget(cash_);
    // The colour is chosen when the style is evaluated, not when it is set. With 500000 expected,
    // a count of 520000 gives the success colour and 480000 the error colour; equal amounts also
    // give the error colour, but the label is hidden then.
    difference_ = new StyledText(QString(), [this](const AppTheme &theme) {
        const QColor color = actual_ > expected_ ? theme.tokens.success : theme.scheme.error;
        return scaledTo(theme.textTheme.bodyMedium, 13).withWeight(600).withColor(color);
    }, this);
    difference_->setObjectName(QStringLiteral("session-difference"));
    cash->addWidget(difference_);
    layout->addLayout(cash);

    notes_ = new AppField(labelWithNotes(), {.hint = t.common.closingNotesHint, .maxLines = 2}, this);
    notes_->setObjectName(QStringLiteral("session-close-notes"));
    layout->addWidget(notes_);
    layout->addWidget(errorSlot(&errorSlot_, this));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Without a way back the button is not made and the close button fills the row, which is why
    // showState() tests back_ first.
    if (inputs_.onBack) {
        back_ = new AppButton(t.common.back, {}, AppButtonVariant::secondary, AppButtonSize::large, this);
        back_->setObjectName(QStringLiteral("session-back"));
        buttons->addWidget(back_, 1);
    }
    close_ = new AppButton(inputs_.otherBranch ? t.session.closeShift : t.session.closeAndContinue, {},
                           AppButtonVariant::primary, AppButtonSize::large, this);
    close_->setObjectName(QStringLiteral("session-close"));
    close_->setExpand(true);
    buttons->addWidget(close_, 1);
    layout->addLayout(buttons);
    // Hides the still empty difference label when nothing differs, without waiting for a first
    // edit.
    showDifference();
    showState();
}

void CloseExistingForm::showDifference()
{
    // A drawer counted at 0 is a real count (a shift that took only card and QRIS payments), so
    // its shortfall shows as any other.
    const Money difference = cashDifference(inputs_.shift, actual_);
    // Zero hides the line. A positive difference gets a plus sign here, while a negative one goes
    // to rupiah() as it is.
    const bool shown = difference != 0;
    if (shown) {
        const QString sign = difference > 0 ? QStringLiteral("+") : QString();
        difference_->setText(posStrings().current().session.difference + sign + rupiah(difference));
    }
    difference_->setVisible(shown);
    // The style depends on actual_, which Qt knows nothing about, so a repaint is asked for
    // explicitly.
    difference_->update();
}

void CloseExistingForm::showState()
{
    cash_->setFieldEnabled(!busy_);
    notes_->setFieldEnabled(!busy_);
    // Going back is blocked as well while the close is under way, and the caller's callback
    // returns once it has failed.
    if (back_)
        back_->setOnPressed(busy_ ? std::function<void()>() : inputs_.onBack);
    close_->setLoading(busy_);
    close_->setOnPressed(busy_ ? std::function<void()>() : [this] { detach(closePrevious(), "Close the previous shift"); });
    errorCallout_ = replaceError(errorSlot_, errorCallout_, error_, QStringLiteral("session-close-error"), this);
    errorSlot_->parentWidget()->setVisible(errorCallout_ != nullptr);
}

QCoro::Task<void> CloseExistingForm::closePrevious()
{
    if (busy_)
        co_return;
    busy_ = true;
    error_.reset();
    showState();
    const QString typed = notes_->text();
    // Blank notes are replaced by a standard text, so three spaces count as none. Other notes are
    // sent as typed, with any spaces around them, because the trimmed copy serves the test alone.
    const QString notes = typed.trimmed().isEmpty() ? posStrings().current().session.closedForNewShift.toString() : typed;
    QPointer<CloseExistingForm> shown(this);
    std::shared_ptr<PosSessionController> session = session_;
    std::optional<QString> failure;
    try {
        co_await session->closeOtherShift(inputs_.shift, actual_, notes);
    } catch (...) {
        failure = posFailureMessage(std::current_exception());
    }
    if (!shown)
        co_return;
    // onClosed may lead to this form being destroyed, so the coroutine ends right after it and
    // touches no member. busy_ stays set, which keeps the same shift from being closed twice from
    // here.
    if (!failure) {
        // The screen replaces this form with the new-shift form.
        if (inputs_.onClosed)
            inputs_.onClosed();
        co_return;
    }
    // The fields were merely disabled, so the counted cash and the notes are still there for the
    // next try.
    busy_ = false;
    error_ = failure;
    showState();
}

} // namespace kuvra
