/*
 * Shows one person's punch form and runs the punch as a coroutine that can outlast the dialog.
 * Submitting the PIN field and pressing the confirm button both go through startPunch, which
 * starts punch only when canPunch agrees. punch hands the PIN to the kiosk with a gate that leads
 * back to askGate, then either accepts with a greeting or shows the failure. The kind, the busy
 * flag and the PIN text are the shared state, from which refresh redraws the widgets while the
 * dialog stays open.
 */
#include "punch_dialog.h"

#include "attendance_strings.h"

#include "sync/detach.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_segmented.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kPadding = 24;
constexpr int kTitleGap = 16;
constexpr int kFieldGap = 16;
constexpr int kActionsGap = 20;
constexpr int kButtonGap = 10;
constexpr int kWidth = 360;

const auto &texts() { return attendanceStrings().current(); }

// The gate as the store asks it: no once the dialog is gone or closed, else the sign-in gate
// with the dialog as the screen that asks.
QCoro::Task<bool> askGate(QPointer<PunchDialog> dialog, KioskSignInGate signInGate, KioskPerson person)
{
    // A dismissed dialog can still exist, so the pointer alone is not enough. This false surfaces
    // in punch as KioskSignInDeclined.
    if (!dialog || !dialog->isVisible())
        co_return false;
    QCoro::Task<bool> asking = signInGate(dialog.data(), std::move(person));
    const bool allowed = co_await std::move(asking);
    co_return allowed;
}

} // namespace

PunchDialog::PunchDialog(std::shared_ptr<LocalKiosk> kiosk, KioskPerson person, KioskSignInGate signInGate,
                         QWidget *parent)
    : QDialog(parent), kiosk_(std::move(kiosk)), person_(std::move(person)), signInGate_(std::move(signInGate))
{
    setObjectName(QStringLiteral("punchDialog"));
    setWindowTitle(person_.name);
    setFixedWidth(kWidth);
    // An empty optional compares unequal to "in", so no punch today and a last punch of "out" both
    // preselect "in"; only a last "in" preselects "out".
    kind_ = kiosk_->lastToday(person_.personId) == QStringLiteral("in") ? QStringLiteral("out") : QStringLiteral("in");

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);
    auto *title = new StyledText(person_.name, [](const AppTheme &theme) { return theme.textTheme.titleLarge; }, this);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    layout->addSpacing(kTitleGap);

    kinds_ = new AppSegmented({texts().clockIn, texts().clockOut}, kind_ == u"in" ? 0 : 1, [this](int index) {
        kind_ = index == 0 ? QStringLiteral("in") : QStringLiteral("out");
        refresh();
    }, this);
    kinds_->setObjectName(QStringLiteral("kind"));
    layout->addWidget(kinds_);
    layout->addSpacing(kFieldGap);

    AppField::Options options;
    options.obscureText = true;
    options.autofocus = true;
    options.keyboardType = Qt::ImhDigitsOnly;
    options.onChanged = [this](const QString &) { refresh(); };
    options.onSubmitted = [this](const QString &) { startPunch(); };
    pin_ = new AppField(texts().kiosk.pinLabel, options, this);
    pin_->setObjectName(QStringLiteral("pin"));
    pin_->lineEdit()->setMaxLength(maxPinLength);
    pin_->lineEdit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    layout->addWidget(pin_);
    counter_ = new StyledText(QString(), [](const AppTheme &theme) {
        return theme.textTheme.bodySmall.withColor(theme.scheme.onSurfaceVariant);
    }, this);
    counter_->setObjectName(QStringLiteral("pinCounter"));
    counter_->setAlignment(Qt::AlignRight);
    layout->addWidget(counter_);
    layout->addSpacing(kActionsGap);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(kButtonGap);
    actions->addStretch();
    auto *cancel = new AppButton(texts().cancel, [this] { reject(); }, AppButtonVariant::ghost, AppButtonSize::medium, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Label and action stay empty here because refresh sets both from the current state.
    confirm_ = new AppButton(QString(), {}, AppButtonVariant::primary, AppButtonSize::medium, this);
    confirm_->setObjectName(QStringLiteral("confirm"));
    actions->addWidget(cancel);
    actions->addWidget(confirm_);
    layout->addLayout(actions);
    // Runs last because refresh uses kinds_, pin_, counter_ and confirm_, which have no value
    // until they are created above.
    refresh();
}

bool PunchDialog::canPunch() const { return !busy_ && pin_->text().size() >= minPinLength; }

void PunchDialog::startPunch()
{
    // The PIN field can submit whatever its length, so the check belongs here and not only on the
    // button. It also keeps a second punch from starting while one runs.
    if (canPunch())
        detach(punch(), "kiosk punch");
}

QCoro::Task<void> PunchDialog::punch()
{
    // The dialog may be destroyed during the await, so self is tested before members are used
    // again.
    const QPointer<PunchDialog> self(this);
    busy_ = true;
    pin_->setErrorText(QString());
    refresh();

    LocalKiosk::Gate gate;
    if (signInGate_) {
        gate = [self, signInGate = signInGate_, person = person_] { return askGate(self, signInGate, person); };
    }
    // These copies live in the coroutine's frame: the kiosk survives the dialog, and the greeting
    // matches the kind that was sent even if the selection changes meanwhile.
    const std::shared_ptr<LocalKiosk> kiosk = kiosk_;
    const KioskPerson person = person_;
    const QString kind = kind_;
    // The handlers fill only this local, since at that point the dialog may already be gone.
    QString failure;
    try {
        QCoro::Task<Moment> punching = kiosk->punch(person, kind, pin_->text(), std::move(gate));
        const Moment at = co_await std::move(punching);
        if (!self)
            co_return;
        const auto &words = texts().kiosk;
        greeting_ = (kind == u"in" ? words.greetingIn : words.greetingOut).arg(person.name, timeOfDay(at));
        busy_ = false;
        accept();
        co_return;
    } catch (const WrongKioskPin &) {
        failure = texts().kiosk.wrongPin;
    } catch (const KioskPinLocked &locked) {
        failure = texts().kiosk.locked.arg(timeOfDay(locked.until()));
    } catch (const KioskSignInDeclined &) {
        failure = texts().kiosk.notRecorded;
    } catch (const std::exception &error) {
        // Nothing was written: the person is told so, and may try again.
        qWarning().noquote() << "The kiosk punch was not recorded:" << error.what();
        failure = texts().kiosk.notRecorded;
    }
    if (!self)
        co_return;
    busy_ = false;
    showError(failure);
}

void PunchDialog::showError(const QString &text)
{
    pin_->setErrorText(text);
    refresh();
}

void PunchDialog::refresh()
{
    const auto &kiosk = texts().kiosk;
    kinds_->setSelected(kind_ == u"in" ? 0 : 1);
    confirm_->setLabel(kind_ == u"in" ? kiosk.punchIn : kiosk.punchOut);
    confirm_->setLoading(busy_);
    // While busy the button keeps its action, but a press does nothing because canPunch is then
    // false. When idle with a PIN of 3 characters it gets an empty function, and from 4 on the
    // real one.
    confirm_->setOnPressed(busy_ || canPunch() ? std::function<void()>([this] { startPunch(); }) : std::function<void()>());
    // Four typed characters show as "4/6".
    counter_->setText(QStringLiteral("%1/%2").arg(pin_->text().size()).arg(maxPinLength));
}

} // namespace kuvra
