/*
 * Keeps one card in step with the device's registration. Two coroutines do the work: start() runs
 * on the first show and from the retry button, and tick() runs on a timer that rearms itself. The
 * controller's change signal and the coroutines lead to rebuild(), which reads the registration
 * and error_ afresh and makes the card's widgets again. error_ is set by a failed start() and
 * cleared by the next start() or by a check whose call succeeds.
 */
#include "device_gate_page.h"

#include "pos/application/pos_device_controller.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/pos_failure_message.h"
#include "pos/presentation/pos_icons.h"
#include "pos/presentation/widgets/discard_later.h"
#include "pos/presentation/widgets/pos_callout.h"
#include "pos/presentation/widgets/pos_gate_header.h"
#include "pos/presentation/widgets/pos_gate_scaffold.h"
#include "pos/presentation/widgets/pos_spinner.h"
#include "pos_strings.h"

#include "core/providers/provider_container.h"
#include "sync/clock.h"
#include "sync/detach.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>

namespace kuvra {
namespace {

constexpr std::chrono::seconds kCheckEvery(15);
constexpr double kMaxWidth = 460;
constexpr int kBodyPadding = 24;

struct HeaderLook {
    char16_t icon;
    PosColorOf tone;
    QString title;
    QString subtitle;
};

// No registration and a registration in the unknown state look different: the first gets a muted
// cloud icon, the second a warning question mark and another title, with the same subtitle.
HeaderLook headerFor(const std::optional<PosDeviceRegistration> &registration)
{
    const auto &t = posStrings().current().device;
    const PosColorOf muted = [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; };
    const PosColorOf warning = [](const AppTheme &theme) { return theme.tokens.warning; };
    const PosColorOf success = [](const AppTheme &theme) { return theme.tokens.success; };
    const PosColorOf danger = [](const AppTheme &theme) { return theme.scheme.error; };
    if (!registration)
        return {pos_icons::cloudSync, muted, t.settingUp, t.enrolling};
    switch (registration->state) {
    // Goes on to the last return. With no default label, a compiler that warns about unhandled
    // enumerators can point here when a state is added.
    case PosDeviceState::unknown:
        break;
    case PosDeviceState::active:
        return {pos_icons::checkCircle, success, t.ready, t.readySubtitle};
    case PosDeviceState::provisioning:
        return {pos_icons::hourglass, warning, t.waiting, t.waitingSubtitle};
    case PosDeviceState::inactive:
        return {pos_icons::pauseCircle, danger, t.deactivated, t.deactivatedSubtitle};
    case PosDeviceState::retired:
        return {pos_icons::block, danger, t.retired, t.retiredSubtitle};
    case PosDeviceState::unbound:
        return {pos_icons::linkOff, warning, t.notFound, t.notFoundSubtitle};
    }
    return {pos_icons::questionMark, warning, t.notEnrolled, t.enrolling};
}

StyledText *centredText(const QString &text, StyledText::StyleOf style, QWidget *parent)
{
    auto *label = new StyledText(text, std::move(style), parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

DeviceGatePage::DeviceGatePage(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), device_(container.read(posDeviceProvider)), clock_(container.read(posNowProvider)),
      content_(new QWidget)
{
    // The column must exist before the first rebuild(), which casts content_->layout() to a
    // QVBoxLayout and fills it.
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PosGateScaffold({.child = content_, .maxWidth = kMaxWidth}, this));
    connect(device_.get(), &ChangeNotifier::changed, this, &DeviceGatePage::rebuild);
    rebuild();
}

DeviceGatePage::~DeviceGatePage() = default;

void DeviceGatePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page appears, so started_ prevents a second chain of
    // timers. The timer is armed before start(), so checks follow even when that call fails or is
    // still waiting.
    if (started_)
        return;
    started_ = true;
    armTimer();
    detach(start(), "Device gate start");
}

void DeviceGatePage::armTimer()
{
    // The next firing is scheduled before the check begins, so a check that fails or takes long
    // cannot stop the series.
    timer_ = clock_->schedule(kCheckEvery, [this] {
        armTimer();
        detach(tick(), "Device gate check");
    });
}

QCoro::Task<void> DeviceGatePage::start()
{
    // Turns away a second press of the retry button while the first start is still waiting.
    if (busy_)
        co_return;
    busy_ = true;
    error_.reset();
    rebuild();
    // The page can be destroyed while the call is suspended. shown then reads null, and the local
    // pointer keeps the controller alive; after the co_await no member may be touched until shown
    // is tested.
    QPointer<DeviceGatePage> shown(this);
    std::shared_ptr<PosDeviceController> device = device_;
    std::optional<QString> failure;
    try {
        co_await device->start();
    } catch (...) {
        failure = posFailureMessage(std::current_exception());
    }
    if (!shown)
        co_return;
    if (failure)
        error_ = failure;
    busy_ = false;
    rebuild();
}

QCoro::Task<void> DeviceGatePage::tick()
{
    std::shared_ptr<PosDeviceController> device = device_;
    // An active registration needs no call, but the timer goes on, so checks resume if the state
    // changes.
    const std::optional<PosDeviceRegistration> registration = device->registration();
    if (registration && registration->state == PosDeviceState::active)
        co_return;
    QPointer<DeviceGatePage> shown(this);
    try {
        if (registration)
            co_await device->tick();
        else
            co_await device->start();
    } catch (...) {
        // A message left by start() stays up, and the next firing tries again.
        co_return;
    }
    // shown is tested first because error_ belongs to the page. Without an error there is nothing
    // to redraw here: registration changes arrive through the controller's signal.
    if (!shown || !error_)
        co_return;
    error_.reset();
    rebuild();
}

void DeviceGatePage::rebuild()
{
    // The retry button's handler may still be running when start() gets here, so the old widgets
    // go to discardLater() instead of being deleted on the spot.
    for (QWidget *old : content_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        discardLater(old);
    auto *column = static_cast<QVBoxLayout *>(content_->layout());
    const std::optional<PosDeviceRegistration> &registration = device_->registration();
    const auto &t = posStrings().current();

    const HeaderLook look = headerFor(registration);
    auto *header = new PosGateHeader({.icon = look.icon, .title = look.title, .subtitle = look.subtitle, .accent = look.tone},
                                     content_);
    header->setObjectName(QStringLiteral("device-header"));
    column->addWidget(header);

    auto *body = new QWidget(content_);
    auto *lines = new QVBoxLayout(body);
    lines->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding);
    lines->setSpacing(16);

    if (registration && !registration->terminalCode.isEmpty()) {
        auto *codeBlock = new QVBoxLayout;
        codeBlock->setSpacing(6);
        codeBlock->addWidget(centredText(t.device.codeLabel, [](const AppTheme &theme) {
            return scaledTo(theme.textTheme.labelMedium, 12.5).withWeight(600).withColor(theme.scheme.onSurfaceVariant);
        }, body));
        auto *code = centredText(registration->terminalCode, [](const AppTheme &theme) {
            TextStyle style = scaledTo(theme.textTheme.headlineMedium, 32).withWeight(800).withColor(theme.scheme.onSurface);
            style.letterSpacing = 6;
            return style;
        }, body);
        code->setObjectName(QStringLiteral("device-code"));
        code->setSingleLine(true);
        codeBlock->addWidget(code);
        lines->addLayout(codeBlock);
    }

    // An error takes the place of the spinner; an active registration without an error shows
    // neither.
    const bool active = registration && registration->state == PosDeviceState::active;
    if (error_) {
        auto *callout = new PosCallout({.tone = StatusTone::danger,
                                        .title = t.device.unreachable,
                                        .message = *error_,
                                        .icon = pos_icons::wifiOff,
                                        .actionLabel = t.common.tryAgain,
                                        .onAction = [this] { detach(start(), "Device gate start"); }},
                                       body);
        callout->setObjectName(QStringLiteral("device-callout"));
        lines->addWidget(callout);
    } else if (!active) {
        auto *checking = new QHBoxLayout;
        checking->setSpacing(10);
        checking->addStretch(1);
        auto *spinner = new PosSpinner(18, body);
        spinner->setObjectName(QStringLiteral("device-spinner"));
        spinner->setAccessibleName(t.device.checking);
        checking->addWidget(spinner);
        auto *line = new StyledText(t.device.checking, [](const AppTheme &theme) {
            return scaledTo(theme.textTheme.bodyMedium, 14).withWeight(500).withColor(theme.scheme.onSurface);
        }, body);
        line->setObjectName(QStringLiteral("device-checking"));
        line->setSingleLine(true);
        // A fixed size keeps the text from taking the spare width, so the two stretches centre
        // spinner and text as a pair.
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        checking->addWidget(line);
        checking->addStretch(1);
        lines->addLayout(checking);
        auto *movesOn = centredText(t.device.movesOn, [](const AppTheme &theme) {
            return scaledTo(theme.textTheme.bodySmall, 13).withColor(theme.scheme.onSurfaceVariant);
        }, body);
        movesOn->setObjectName(QStringLiteral("device-moves-on"));
        lines->addWidget(movesOn);
    }
    // An active registration without a code or an error leaves the body empty; adding it would put
    // 24 + 24 = 48 pixels of padding under the header.
    if (lines->count() > 0)
        column->addWidget(body);
    else
        delete body;
    // Qt leaves a child hidden when it is made under a visible parent, so a rebuild after the
    // first show needs this. The old widgets must be out of content_ by now, or they would show
    // again.
    for (QWidget *part : content_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        part->show();
}

} // namespace kuvra
