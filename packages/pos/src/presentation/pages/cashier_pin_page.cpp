/*
 * Signs a cashier in by PIN: the first show loads the till's roster, the cashier is picked when
 * there are several, and a completed PIN goes to the session controller, with the host's gate as
 * an extra check when there is one. Handlers and coroutines only change the state members and then
 * call render, which asks body which view that state calls for. It either rebuilds the header and
 * body or adjusts the pad in place. Both coroutines can outlive the page, so they hold their own
 * shared pointers and test a guarded pointer before touching members again.
 */
#include "cashier_pin_page.h"

#include "pos/application/pos_session_controller.h"
#include "pos/presentation/pos_failure_message.h"
#include "pos/presentation/pos_icons.h"
#include "pos/presentation/pos_labels.h"
#include "pos/presentation/widgets/discard_later.h"
#include "pos/presentation/widgets/gate_choice_button.h"
#include "pos/presentation/widgets/pin_pad.h"
#include "pos/presentation/widgets/pos_gate_header.h"
#include "pos/presentation/widgets/pos_gate_scaffold.h"
#include "pos/presentation/widgets/pos_glyph.h"
#include "pos/presentation/widgets/pos_spinner.h"
#include "pos_strings.h"

#include "core/providers/provider_container.h"
#include "sync/detach.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr double kMaxWidth = 460;
constexpr int kBodyPadding = 24;

// Asks the host's gate for a cashier, unless the screen that asked has gone: then the answer is
// no at once, and nothing is shown for a screen nobody sees.
QCoro::Task<bool> askGate(QPointer<QWidget> screen, PosSignInGate gate, Cashier cashier)
{
    if (!screen)
        co_return false;
    co_return co_await gate(screen.data(), std::move(cashier));
}

StyledText *centredText(const QString &text, StyledText::StyleOf style, QWidget *parent)
{
    auto *label = new StyledText(text, std::move(style), parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// Has the signature of a style callback, so it is passed by name wherever muted text is needed.
TextStyle mutedText(const AppTheme &theme)
{
    return scaledTo(theme.textTheme.bodySmall, 13).withColor(theme.scheme.onSurfaceVariant);
}

// The notice with a retry that stands in for the pad when the roster failed to load, or is
// empty: an icon, a text (and a hint), and an outlined "try again".
QWidget *retryNotice(char16_t icon, PosColorOf iconColor, const QString &title, const QString &hint,
                     std::function<void()> retry, QWidget *parent)
{
    auto *notice = new QWidget(parent);
    auto *column = new QVBoxLayout(notice);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    column->addWidget(new PosGlyph(icon, 36, std::move(iconColor), notice), 0, Qt::AlignHCenter);
    // The title is bold only when a hint follows it, so a lone failure message keeps the normal
    // weight. The flag is worked out now and captured by value, because hint is a reference that
    // the stored callback could outlive.
    auto *heading = centredText(title, [bold = !hint.isEmpty()](const AppTheme &theme) {
        const TextStyle style = scaledTo(theme.textTheme.bodyMedium, 14).withColor(theme.scheme.onSurface);
        return bold ? style.withWeight(700) : style;
    }, notice);
    heading->setObjectName(QStringLiteral("roster-message"));
    column->addWidget(heading);
    if (!hint.isEmpty()) {
        auto *detail = centredText(hint, mutedText, notice);
        detail->setObjectName(QStringLiteral("roster-hint"));
        column->addWidget(detail);
    }
    column->addSpacing(6);
    auto *again = new AppButton(posStrings().current().common.tryAgain, std::move(retry), AppButtonVariant::secondary,
                                AppButtonSize::medium, notice);
    again->setObjectName(QStringLiteral("roster-retry"));
    column->addWidget(again, 0, Qt::AlignHCenter);
    return notice;
}

} // namespace

// Lays out the fixed part of the page: the host's action buttons are built once here and survive
// every rebuild, which puts the header and body above them.
CashierPinPage::CashierPinPage(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), repository_(container.read(posRepositoryProvider)), session_(container.read(posSessionProvider)),
      config_(container.read(posConfigProvider)), gate_(container.read(posSignInGateProvider)),
      actions_(container.read(posGateActionsProvider)), content_(new QWidget)
{
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *actions = new QWidget(content_);
    actions->setObjectName(QStringLiteral("gate-actions"));
    auto *buttons = new QVBoxLayout(actions);
    // No top margin, since the body above already ends with the same padding.
    buttons->setContentsMargins(kBodyPadding, 0, kBodyPadding, kBodyPadding);
    buttons->setSpacing(10);
    for (qsizetype i = 0; i < actions_->size(); ++i) {
        const PosGateAction &action = actions_->at(i);
        // The handler is copied out of the action and may be empty, in which case a press does
        // nothing. It receives the page as its argument.
        auto *button = new GateChoiceButton({.label = action.label,
                                             .onPressed = [this, run = action.onPressed] {
                                                 if (run)
                                                     run(this);
                                             },
                                             .icon = action.icon,
                                             .centred = true},
                                            actions);
        button->setObjectName(QStringLiteral("gate-action-") + QString::number(i));
        buttons->addWidget(button);
    }
    // Without actions the box is hidden, so that its bottom padding takes no room in the layout.
    actions->setVisible(!actions_->isEmpty());
    column->addWidget(actions);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PosGateScaffold({.child = content_, .maxWidth = kMaxWidth}, this));
    render();
}

CashierPinPage::~CashierPinPage() = default;

void CashierPinPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, but only the first one loads the
    // roster. Later loads come from the retry buttons.
    if (loaded_)
        return;
    loaded_ = true;
    detach(loadRoster(), "Cashier roster");
}

QCoro::Task<void> CashierPinPage::loadRoster()
{
    // Numbers this load so that a late answer can be recognised: if load 1 is still waiting when
    // load 2 starts, loads_ is 2 and the answer to load 1 is dropped.
    const quint64 load = ++loads_;
    // With both the roster and its error cleared, body yields the loading view, so this render
    // puts the spinner in place of a retry notice.
    roster_.reset();
    rosterError_.reset();
    render();
    QPointer<CashierPinPage> shown(this);
    std::shared_ptr<PosRepository> repository = repository_;
    // Stays empty only on failure; an empty list is a successful answer and leads to its own view.
    std::optional<QList<Cashier>> cashiers;
    QString failure;
    try {
        cashiers = co_await repository->terminalCashiers();
    } catch (...) {
        failure = posFailureMessage(std::current_exception());
    }
    // The page has to be tested first, because loads_ is a member and can't be read once the page
    // is gone.
    if (!shown || load != loads_)
        co_return;
    if (cashiers) {
        roster_ = *cashiers;
        // A single cashier is selected at once and goes straight to the pad. With three, nothing
        // is selected and the picker comes first.
        selected_ = cashiers->size() == 1 ? std::optional<Cashier>(cashiers->first()) : std::nullopt;
    } else {
        rosterError_ = failure;
    }
    render();
}

QCoro::Task<void> CashierPinPage::submit(QString pin)
{
    // One sign-in at a time: a PIN completed while another is being checked is dropped.
    if (busy_)
        co_return;
    busy_ = true;
    error_.reset();
    render();

    PosSignInCheck check;
    if (gate_ && *gate_) {
        // The lambda is not a coroutine itself but passes its captures by value to askGate, whose
        // frame then owns them. The running check therefore doesn't depend on the lambda object
        // staying alive. Without a gate, check stays empty and is passed on like that.
        check = [screen = QPointer<QWidget>(this), gate = *gate_](Cashier cashier) {
            return askGate(screen, gate, std::move(cashier));
        };
    }
    const std::optional<QString> cashierId = selected_ ? std::optional<QString>(selected_->id) : std::nullopt;
    QPointer<CashierPinPage> shown(this);
    std::shared_ptr<PosSessionController> session = session_;
    std::optional<QString> failure;
    try {
        co_await session->loginWithPin(cashierId, std::move(check), std::move(pin));
    } catch (...) {
        failure = posFailureMessage(std::current_exception());
    }
    // Signed in, the page stays busy until the router's guard replaces it.
    if (!shown || !failure)
        co_return;
    busy_ = false;
    // A new generation makes render replace the pad instead of updating it, so the rejected PIN
    // doesn't stay in it. For example, going from 3 to 4 differs from the shown 3 and builds
    // pad-4, which takes the error text as it is created.
    ++padGeneration_;
    error_ = failure;
    render();
}

// Selects the cashier and leaves the picker. The pad is built anew even if the same cashier is
// picked again, and an error from an earlier attempt doesn't carry over.
void CashierPinPage::choose(const Cashier &cashier)
{
    selected_ = cashier;
    picking_ = false;
    error_.reset();
    ++padGeneration_;
    render();
}

// Opens the picker without clearing selected_, so the header goes on naming the previous cashier
// until another is chosen.
void CashierPinPage::changeCashier()
{
    picking_ = true;
    error_.reset();
    ++padGeneration_;
    render();
}

// Derives the view from the state; the order of the tests matters. A failed load also leaves
// roster_ unset, so the error has to be tested before loading. The later tests may then
// dereference roster_. With three cashiers and none selected the result is the picker, after
// choose it is the pad, and after changeCashier the picker again.
CashierPinPage::Body CashierPinPage::body() const
{
    if (rosterError_)
        return Body::rosterError;
    if (!roster_)
        return Body::loading;
    if (roster_->isEmpty())
        return Body::empty;
    if (picking_ || (roster_->size() >= 2 && !selected_))
        return Body::picker;
    return Body::pad;
}

// Compares what should be on screen with what was last built, and rebuilds only on a difference. A
// change of busy_ alone is applied to the existing widgets, so the pad is not replaced while its
// PIN is being checked.
void CashierPinPage::render()
{
    const auto &t = posStrings().current().pin;
    const Body now = body();
    const QString title = selected_ ? t.titleOf.arg(selected_->name) : t.title.toString();
    const bool several = roster_ && roster_->size() > 1;
    if (now != shownBody_ || (now == Body::pad && padGeneration_ != shownGeneration_) || title != shownTitle_ ||
        several != shownSeveral_) {
        // Recorded before rebuild, which takes the header's title from shownTitle_.
        shownBody_ = now;
        shownGeneration_ = padGeneration_;
        shownTitle_ = title;
        shownSeveral_ = several;
        rebuild(now);
        return;
    }
    // Only the pad view has parts to update in place. checking_ is created together with pad_, so
    // it needs no test of its own.
    if (!pad_)
        return;
    pad_->setInputEnabled(!busy_);
    pad_->setErrorText(error_.value_or(QString()));
    checking_->setVisible(busy_);
    // While a PIN is being checked the button has no handler, so the selected cashier can't be
    // changed under the running sign-in.
    if (changeCashier_)
        changeCashier_->setOnPressed(busy_ ? std::function<void()>() : [this] { changeCashier(); });
}

void CashierPinPage::rebuild(Body body)
{
    // This can run inside a click handler of a button in the old body, such as a cashier's button
    // calling choose, so the widgets are handed to discardLater instead of being deleted on the
    // spot. The three pointers cleared below point into that body and must not outlive it.
    discardLater(std::exchange(header_, nullptr));
    discardLater(std::exchange(body_, nullptr));
    pad_ = nullptr;
    checking_ = nullptr;
    changeCashier_ = nullptr;

    // The cast relies on the constructor having given content_ a vertical box layout.
    auto *column = static_cast<QVBoxLayout *>(content_->layout());
    header_ = new PosGateHeader({.icon = pos_icons::lock,
                                 .title = shownTitle_,
                                 .subtitle = config_->terminalName + QStringLiteral(" · ") + config_->branchName},
                                content_);
    header_->setObjectName(QStringLiteral("pin-header"));
    // Inserting at 0 and 1, rather than appending, keeps the action buttons at the bottom.
    column->insertWidget(0, header_);
    body_ = buildBody(body);
    column->insertWidget(1, body_);
    header_->show();
    body_->show();
}

// Builds the widgets for one view. It dereferences rosterError_ or roster_ without a test, so the
// argument must be what body returned for the current state.
QWidget *CashierPinPage::buildBody(Body body)
{
    const auto &t = posStrings().current();
    auto *box = new QWidget(content_);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(kBodyPadding, kBodyPadding, kBodyPadding, kBodyPadding);
    column->setSpacing(10);
    auto reload = [this] { detach(loadRoster(), "Cashier roster"); };

    switch (body) {
    case Body::rosterError: {
        auto *notice = retryNotice(pos_icons::errorOutline, [](const AppTheme &theme) { return theme.scheme.error; },
                                   *rosterError_, QString(), reload, box);
        notice->setObjectName(QStringLiteral("roster-error"));
        column->addWidget(notice);
        break;
    }
    case Body::loading: {
        auto *spinner = new PosSpinner(28, box);
        spinner->setObjectName(QStringLiteral("roster-loading"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        break;
    }
    case Body::empty: {
        auto *notice = retryNotice(pos_icons::personOff, [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; },
                                   t.pin.noCashiers, t.pin.noCashiersHint, reload, box);
        notice->setObjectName(QStringLiteral("roster-empty"));
        column->addWidget(notice);
        break;
    }
    case Body::picker: {
        auto *heading = new StyledText(t.pin.chooseCashier, [](const AppTheme &theme) {
            return scaledTo(theme.textTheme.titleSmall, 14).withWeight(700).withColor(theme.scheme.onSurface);
        }, box);
        heading->setObjectName(QStringLiteral("picker-title"));
        column->addWidget(heading);
        for (const Cashier &cashier : *roster_) {
            // Only managers and admins have their role written beside the name; other cashiers get
            // no trailing text.
            const bool showsRole = cashier.role == CashierRole::manager || cashier.role == CashierRole::admin;
            // The handler holds its own copy of the cashier, so it doesn't depend on roster_,
            // which a reload clears.
            auto *choice = new GateChoiceButton({.label = cashier.name,
                                                 .onPressed = [this, cashier] { choose(cashier); },
                                                 .glyph = pos_icons::person,
                                                 .trailing = showsRole ? roleLabel(cashier.role) : QString()},
                                                box);
            choice->setObjectName(QStringLiteral("cashier-") + cashier.name);
            column->addWidget(choice);
        }
        break;
    }
    case Body::pad: {
        // Starts from the current busy and error state, because render returns straight after a
        // rebuild and doesn't apply them again.
        pad_ = new PinPad({.length = config_->pinLength,
                           .onCompleted = [this](const QString &pin) { detach(submit(pin), "PIN sign-in"); },
                           .enabled = !busy_,
                           .errorText = error_.value_or(QString()),
                           .deleteLabel = t.pin.deleteKey},
                          box);
        pad_->setObjectName(QStringLiteral("pad-") + QString::number(padGeneration_));
        column->addWidget(pad_, 0, Qt::AlignHCenter);

        checking_ = new QWidget(box);
        checking_->setObjectName(QStringLiteral("pin-checking"));
        auto *checkingRow = new QHBoxLayout(checking_);
        checkingRow->setContentsMargins(0, 6, 0, 0);
        checkingRow->setSpacing(8);
        checkingRow->addWidget(new PosSpinner(16, checking_));
        auto *checkingText = new StyledText(t.pin.checking, mutedText, checking_);
        checkingText->setObjectName(QStringLiteral("pin-checking-text"));
        checkingText->setSingleLine(true);
        checkingRow->addWidget(checkingText);
        checking_->setVisible(busy_);
        column->addWidget(checking_, 0, Qt::AlignHCenter);

        // With a single cashier there is nobody to change to, so changeCashier_ stays null, which
        // render allows for.
        if (roster_ && roster_->size() > 1) {
            changeCashier_ = new AppButton(t.pin.changeCashier,
                                           busy_ ? std::function<void()>() : [this] { changeCashier(); },
                                           AppButtonVariant::ghost, AppButtonSize::small, box);
            changeCashier_->setObjectName(QStringLiteral("pin-change-cashier"));
            column->addWidget(changeCashier_, 0, Qt::AlignHCenter);
        }
        break;
    }
    }
    return box;
}

} // namespace kuvra
