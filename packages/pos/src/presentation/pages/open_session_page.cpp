/*
 * Picks and shows the one form a signed-in cashier needs before reaching the register. Building
 * the page drops the cached lookup, reads it again and subscribes to it; after that a change of
 * the lookup, or a choice reported back by a form, runs through render(), which discards the
 * content and builds it anew. openSessionModeFor() decides the mode from the looked-up shift, this
 * till's branch and two flags, lookOf() supplies its header and showMode() its form. The flags
 * live on the page, so they outlast the rebuilt widgets.
 */
#include "pos/presentation/pages/open_session_page.h"

#include "pos/application/pos_store_values.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/pages/abandoned_shift_notice.h"
#include "pos/presentation/pages/open_session_forms.h"
#include "pos/presentation/pos_failure_message.h"
#include "pos/presentation/pos_icons.h"
#include "pos/presentation/widgets/discard_later.h"
#include "pos/presentation/widgets/pos_gate_header.h"
#include "pos/presentation/widgets/pos_gate_scaffold.h"
#include "pos/presentation/widgets/pos_spinner.h"
#include "pos_strings.h"

#include "core/providers/provider_container.h"
#include "ui/atoms/control_theme.h"
#include "ui/organisms/app_empty_state.h"

#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr double kMaxWidth = 480;
constexpr int kBodyPadding = 24;
constexpr int kGap = 16;

// The tone is a function of the theme rather than a colour, so the actual colour is settled only
// when a theme is passed in.
struct ModeLook {
    char16_t icon;
    PosColorOf tone;
    QString title;
    QString subtitle;
};

ModeLook lookOf(OpenSessionMode mode)
{
    const auto &t = posStrings().current().session;
    switch (mode) {
    case OpenSessionMode::resume:
        return {pos_icons::replay, [](const AppTheme &theme) { return theme.tokens.warning; }, t.resume, t.resumeSubtitle};
    case OpenSessionMode::closeAndNew:
        return {pos_icons::arrowForward, [](const AppTheme &theme) { return theme.tokens.info; }, t.closeAndNew,
                t.closeAndNewSubtitle};
    case OpenSessionMode::closeOtherBranch:
        return {pos_icons::warning, [](const AppTheme &theme) { return theme.scheme.error; }, t.otherBranch,
                t.otherBranchSubtitle};
    case OpenSessionMode::newShift:
        // Leaves the switch for the return below it, which also gives the function a value on
        // every path.
        break;
    }
    return {pos_icons::payments, [](const AppTheme &theme) { return theme.tokens.success; }, t.open, t.openSubtitle};
}

// What the screen looks up is read afresh for each visit: a shift may have been opened or closed
// elsewhere since the last one. Dropped here, it is made anew (and loaded once) on its next read.
std::shared_ptr<AsyncNotifier<std::optional<Shift>>> freshLookup(ProviderContainer &container)
{
    // Both are invalidated before the read; in the other order the read could hand back the last
    // visit's answer. This runs in the page's initializer list, so it happens once per page and
    // not on each render().
    container.invalidate(cashierOpenShiftProvider);
    container.invalidate(deviceAvailabilityProvider);
    return container.read(cashierOpenShiftProvider);
}

QWidget *body(QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding);
    layout->setSpacing(kGap);
    return widget;
}

} // namespace

OpenSessionMode openSessionModeFor(const std::optional<Shift> &shift, const QString &branchId, bool closeInstead,
                                   bool freshStart)
{
    // freshStart outranks the shift. After a close on this screen the page renders again from the
    // same lookup, which may still hold the old shift as open; without the flag the form for
    // closing it would come back.
    if (!shift || freshStart || shift->status != ShiftStatus::open)
        return OpenSessionMode::newShift;
    // With an open shift of branch A on a till of branch A this gives resume, or closeAndNew once
    // closeInstead is set. On a till of branch B the result is closeOtherBranch whatever
    // closeInstead says.
    if (shift->branchId == branchId)
        return closeInstead ? OpenSessionMode::closeAndNew : OpenSessionMode::resume;
    return OpenSessionMode::closeOtherBranch;
}

OpenSessionPage::OpenSessionPage(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), container_(container.shared_from_this()), lookup_(freshLookup(container)),
      config_(container.read(posConfigProvider)), content_(new QWidget)
{
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PosGateScaffold({.child = content_, .maxWidth = kMaxWidth}, this));
    // Connected before the first render(), so a change arriving later redraws the page. With the
    // page as receiver, the connection ends when the page is destroyed, even if the lookup lives
    // on elsewhere.
    connect(lookup_.get(), &ChangeNotifier::changed, this, &OpenSessionPage::render);
    render();
}

OpenSessionPage::~OpenSessionPage() = default;

void OpenSessionPage::render()
{
    // A form can call back into render() from one of its own handlers, so the widgets replaced
    // here may still be on the call stack. That is why they go to discardLater() and are not
    // deleted on the spot.
    for (QWidget *old : content_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        discardLater(old);
    const AsyncValue<std::optional<Shift>> &state = lookup_->state();
    // Cleared first, so mode() is empty while loading and after a failure; only showMode() fills
    // it again.
    mode_.reset();
    if (state.isLoading())
        showLoading();
    else if (state.hasError())
        showFailure();
    else
        showMode(state.value());
    // A child made under a parent that is already visible starts hidden, so a rebuild on screen
    // must show the new parts. The direct children are enough: what lies inside them appears with
    // them.
    for (QWidget *part : content_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        part->show();
}

void OpenSessionPage::showLoading()
{
    const auto &t = posStrings().current().session;
    auto *header = new PosGateHeader({.icon = pos_icons::hourglass,
                                      .title = t.checking,
                                      .subtitle = t.pleaseWait,
                                      .accent = [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; }},
                                     content_);
    header->setObjectName(QStringLiteral("session-header"));
    content_->layout()->addWidget(header);
    QWidget *waiting = body(content_);
    auto *spinner = new PosSpinner(28, waiting);
    spinner->setObjectName(QStringLiteral("session-spinner"));
    spinner->setAccessibleName(t.pleaseWait);
    waiting->layout()->addWidget(spinner);
    waiting->layout()->setAlignment(spinner, Qt::AlignHCenter);
    content_->layout()->addWidget(waiting);
}

void OpenSessionPage::showFailure()
{
    const auto &t = posStrings().current().common;
    QWidget *failed = body(content_);
    // The retry keeps its own share of the lookup and draws nothing itself; the new state reaches
    // the screen through the changed connection.
    auto *empty = new AppEmptyState(pos_icons::errorOutline, t.loadFailed, posFailureMessage(lookup_->state().error()),
                                    t.tryAgain, [lookup = lookup_] { lookup->invalidate(); }, failed);
    empty->setObjectName(QStringLiteral("session-load-failed"));
    failed->layout()->addWidget(empty);
    content_->layout()->addWidget(failed);
}

void OpenSessionPage::showMode(const std::optional<Shift> &shift)
{
    const OpenSessionMode mode = openSessionModeFor(shift, config_->branchId, closeInstead_, freshStart_);
    mode_ = mode;
    const ModeLook look = lookOf(mode);
    auto *header = new PosGateHeader({.icon = look.icon, .title = look.title, .subtitle = look.subtitle, .accent = look.tone},
                                     content_);
    header->setObjectName(QStringLiteral("session-header"));
    content_->layout()->addWidget(header);

    QWidget *lines = body(content_);
    auto *notice = new AbandonedShiftNotice(*container_, lines);
    notice->setObjectName(QStringLiteral("session-notice"));
    lines->layout()->addWidget(notice);

    // Sets one of the page's two flags, then rebuilds. The flag must be written first, because
    // showMode() reads it during render().
    auto reshow = [this](bool *flag, bool value) {
        *flag = value;
        render();
    };
    QWidget *form = nullptr;
    // The three cases that dereference shift are reached only with a value in it, since
    // openSessionModeFor() answers newShift for an empty one.
    switch (mode) {
    case OpenSessionMode::resume:
        form = new ResumeForm(*container_, *shift, [reshow, this] { reshow(&closeInstead_, true); }, lines);
        break;
    case OpenSessionMode::closeAndNew:
        // Going back clears closeInstead_, which turns the same shift's mode into resume again;
        // closing it sets freshStart_, which leads to newShift.
        form = new CloseExistingForm(*container_,
                                     {.shift = *shift,
                                      .otherBranch = false,
                                      .onClosed = [reshow, this] { reshow(&freshStart_, true); },
                                      .onBack = [reshow, this] { reshow(&closeInstead_, false); }},
                                     lines);
        break;
    case OpenSessionMode::closeOtherBranch:
        // No onBack here: a shift of another branch has no resume form to go back to.
        form = new CloseExistingForm(
            *container_, {.shift = *shift, .otherBranch = true, .onClosed = [reshow, this] { reshow(&freshStart_, true); }},
            lines);
        break;
    case OpenSessionMode::newShift: {
        auto *fresh = new NewShiftForm(*container_, lines);
        // A shift force-closed here ends what kept the last try from opening.
        connect(notice, &AbandonedShiftNotice::forceClosed, fresh, &NewShiftForm::clearError);
        form = fresh;
        break;
    }
    }
    form->setObjectName(QStringLiteral("session-form"));
    lines->layout()->addWidget(form);
    content_->layout()->addWidget(lines);
}

} // namespace kuvra
