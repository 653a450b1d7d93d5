/*
 * Draws one approval request and carries out the user's actions on it. A Watched child is given a
 * reader, a change source and a builder; the builder lays out the read and, while the request is
 * undecided, adds an action bar. Each button starts a detached coroutine with its own copy of the
 * read. Comment and cancel go through send as commands, while approve, reject and delegate end in
 * decide, which signs before it calls the backend. The page can be destroyed while a dialog is
 * open, so a QPointer is checked after each one before the page is used again.
 */
#include "request_page.h"

#include "approval_backend.h"
#include "approval_lookup.h"
#include "approval_strings.h"
#include "ask_dialog.h"
#include "lookup_scope.h"
#include "pick_approver.h"
#include "screen_helpers.h"
#include "text_styles.h"
#include "watched.h"

#include "approval/approval_decision.h"

#include "core/providers/provider_scope.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/count_badge.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"

#include "sync/detach.h"
#include "sync/json_read.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kuvra::approvals {
namespace {

using Json = nlohmann::json;

// Parses the array under key in the answer's order, without skipping or filtering elements. The
// key also serves as the name handed to requireObject for each element.
template<typename Record>
std::vector<Record> listOf(const Json &answer, const char *key)
{
    std::vector<Record> records;
    for (const Json &element : json::requireArrayField(answer, key)) {
        json::requireObject(element, key);
        records.push_back(Record::fromJson(element));
    }
    return records;
}

StyledText *text(const QString &value, const char *name, StyledText::StyleOf style)
{
    return styles::named(value, name, std::move(style));
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// A compact row: leading widget (or none), a title with an optional line under it, and a text at
// the end.
QWidget *row(
    const char *name, QWidget *leading, StyledText *titleText, StyledText *under, StyledText *trailing)
{
    // Created without a parent; adding the row to a layout hands it to that layout's widget.
    auto *box = new QWidget;
    box->setObjectName(QString::fromLatin1(name));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    if (leading)
        layout->addWidget(leading, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(titleText);
    if (under)
        column->addWidget(under);
    // The stretch goes to the title column, which pushes the trailing text to the right edge
    // however short the title is.
    layout->addLayout(column, 1);
    if (trailing) {
        trailing->setAlignment(Qt::AlignRight);
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return box;
}

QString verbOf(ApprovalActionType action)
{
    const auto &v = approvalStrings().action;
    switch (action) {
    case ApprovalActionType::submitted:
        return v.submitted;
    case ApprovalActionType::approved:
        return v.approved;
    case ApprovalActionType::rejected:
        return v.rejected;
    case ApprovalActionType::delegated:
        return v.delegated;
    case ApprovalActionType::escalated:
        return v.escalated;
    case ApprovalActionType::cancelled:
        return v.cancelled;
    case ApprovalActionType::commented:
        return v.commented;
    case ApprovalActionType::reminded:
        return v.reminded;
    case ApprovalActionType::skipped:
        return v.skipped;
    case ApprovalActionType::expired:
        return v.expired;
    }
    // An action without a case above shows its wire text. Leaving out a default label lets the
    // compiler warn when a new enumerator is not handled.
    return wireText(action);
}

// The locale's short date and the 24-hour time of day, in local time.
QString localDateTime(Timestamp time)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(floorMilliseconds(time), Qt::LocalTime);
    // The date follows the app's language, not the system's. The time pattern is fixed, so five
    // past two in the afternoon reads 14:05 in either language.
    const QLocale locale(appLanguage() == Language::english ? QStringLiteral("en") : QStringLiteral("id"));
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + local.time().toString(QStringLiteral("HH:mm"));
}

// The prompt shown when signing. The label is appended with nothing in between, so the strings
// must bring their own spacing. The default branch serves approve, the one other action this page
// passes in.
QString promptFor(ApprovalActionType action, const QString &what)
{
    const auto &s = approvalStrings().request;
    switch (action) {
    case ApprovalActionType::rejected:
        return s.promptReject + what;
    case ApprovalActionType::delegated:
        return s.promptDelegate + what;
    default:
        return s.promptApprove + what;
    }
}

} // namespace

RequestPage::RequestPage(QString id, QWidget *parent) : QWidget(parent), id_(std::move(id))
{
    setObjectName(QStringLiteral("requestPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callbacks run later, so they hold a QPointer instead of a bare this. The reader and the
    // change source throw once the page is gone, since they have nothing to return without it.
    QPointer<RequestPage> self(this);
    auto *watched = new Watched<RequestRead>(
        [self]() -> QCoro::Task<RequestRead> {
            if (!self)
                throw StateError("The request page is gone");
            // The static read takes the backend and the id by value, so its coroutine does not
            // touch the page while it waits.
            return read(self->backend(), self->id_);
        },
        [self] {
            if (!self)
                throw StateError("The request page is gone");
            return self->backend()->changes();
        },
        [self](QWidget *, const RequestRead &read, std::function<void()>) { return self->build(read); });
    watched->setObjectName(QStringLiteral("requestWatched"));
    layout->addWidget(watched);
}

std::shared_ptr<ApprovalBackend> RequestPage::backend() const
{
    // Looked up at each use and not kept, so the page must already sit under the section's
    // providers when this is called.
    return ProviderScope::of(this).read(approvalBackendProvider);
}

QCoro::Task<RequestRead> RequestPage::read(std::shared_ptr<ApprovalBackend> backend, QString id)
{
    auto asked = backend->call(QStringLiteral("approval.request"), Json{{"id", id.toStdString()}});
    const Json answer = co_await asked;
    RequestRead read{
        .request = requestOfAnswer(answer),
        .steps = listOf<ApprovalRequestStep>(answer, "steps"),
        .actions = listOf<ApprovalAction>(answer, "actions"),
    };
    // Without the ability to sign, the inbox is not asked for and mine stays empty, which in turn
    // keeps delegate, reject and approve out of the action bar.
    if (canSignApprovals(*backend)) {
        auto askedInbox = backend->call(QStringLiteral("approval.inbox"));
        const Json inbox = co_await askedInbox;
        read.mine = inboxStepFor(inbox, id);
    }
    co_return read;
}

// Lays out a new widget tree from one read, updating nothing in place, and returns it without a
// parent for Watched to place. A LookupScope must exist at or above the page, or the lookup throws
// StateError.
QWidget *RequestPage::build(const RequestRead &read)
{
    // The text looks; in this function only, so a unity batch does not carry them further.
    using namespace styles;
    const auto lookup = LookupScope::of(this);
    const auto &s = approvalStrings().request;
    const ApprovalRequest &request = read.request;
    setWindowTitle(lookup->actionLabel(request.entityType));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(6);

    QString from = s.from + lookup->name(request.requesterId);
    // Progress is shown only while the request is undecided: with currentStep 2 and totalSteps 3,
    // the line ends in the step word, 2, the "of" word and 3.
    if (!isTerminal(request.status))
        from += s.separator + s.step + QString::number(request.currentStep) + s.of
            + QString::number(request.totalSteps);
    const QString status = statusLabel(wireText(request.status));
    column->addWidget(row("requestHeader", new IconGlyph(statusIcon(request.status), 28),
        text(status, "requestStatus", title), text(from, "requestFrom", muted), nullptr));
    if (request.notes)
        column->addWidget(text(*request.notes, "requestNotes", body));

    column->addSpacing(8);
    column->addWidget(text(s.details, "detailsHeading", heading));
    for (const Fact &fact : lookup->facts(request))
        column->addWidget(row("fact", nullptr, text(fact.label, "factLabel", muted), nullptr,
            text(fact.value, "factValue", body)));

    column->addWidget(divider());
    column->addWidget(text(s.steps, "stepsHeading", heading));
    for (const ApprovalRequestStep &step : read.steps) {
        // Names whoever holds the step now: the delegate first, then the person escalated to, then
        // the assignee. A step assigned to A, escalated to B and delegated to C shows C.
        const QString holder
            = lookup->name(step.delegatedTo.value_or(step.escalatedTo.value_or(step.assignedTo)));
        const QString name = step.name ? *step.name + s.separator + holder : holder;
        column->addWidget(
            row("step", new CountBadge(static_cast<int>(step.stepOrder), 999), text(name, "stepTitle", body),
                nullptr, text(statusLabel(wireText(step.status)), "stepStatus", muted)));
    }

    column->addWidget(divider());
    column->addWidget(text(s.history, "historyHeading", heading));
    // Entries keep the answer's order, as nothing is sorted here. A row gets its second line only
    // when the action has comments.
    for (const ApprovalAction &action : read.actions) {
        const QString what = lookup->name(action.actorId) + QLatin1Char(' ') + verbOf(action.action);
        column->addWidget(row("historyEntry", nullptr, text(what, "historyTitle", body),
            action.comments ? text(*action.comments, "historyComments", muted) : nullptr,
            text(localDateTime(action.createdAt), "historyTime", muted)));
    }
    // Takes up spare height so that a short request stays at the top and its rows do not spread
    // out.
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    // Lets the content follow the viewport's width; otherwise it would keep its own size and the
    // trailing texts would not reach the right edge.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll, 1);
    // Added below the scroll area, not inside it, so the buttons stay in view while the content
    // scrolls. A decided request gets no bar.
    if (!isTerminal(request.status))
        layout->addWidget(actionBar(read));
    return page;
}

// Picks the buttons from the read. Comment is there in every case, cancel needs the user to be the
// requester, reject and approve need a waiting step of the user, and delegate needs that step to
// allow it too. A requester with no waiting step therefore sees comment and cancel.
QWidget *RequestPage::actionBar(const RequestRead &read)
{
    const auto &s = approvalStrings().request;
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("requestActions"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 8, 20, 12);
    layout->setSpacing(8);
    layout->addStretch(1);
    QPointer<RequestPage> self(this);
    // The member pointer lets one helper wire up the flows that take just a read. The helper may
    // capture by reference because it is used only within this function; the click handler
    // outlives the function and so captures by value.
    const auto add = [&](const QString &label, const char *name, AppButtonVariant variant,
                         QCoro::Task<void> (RequestPage::*flow)(RequestRead)) {
        auto *button = new AppButton(
            label,
            [self, read, flow] {
                // The call passes a copy of read, so a running flow keeps its data even if a newer
                // build replaces this bar.
                if (self)
                    detach(((*self).*flow)(read), "Request page action");
            },
            variant);
        button->setObjectName(QString::fromLatin1(name));
        layout->addWidget(button);
    };
    add(s.comment, "comment", AppButtonVariant::ghost, &RequestPage::comment);
    if (read.request.requesterId == backend()->me())
        add(s.cancelRequest, "cancelRequest", AppButtonVariant::ghost, &RequestPage::cancel);
    if (read.mine && read.mine->canDelegate)
        add(s.delegate, "delegate", AppButtonVariant::secondary, &RequestPage::delegate);
    if (read.mine) {
        add(s.reject, "reject", AppButtonVariant::secondary, &RequestPage::reject);
        // Built apart from the others because decide takes more parameters than the helper's
        // member pointer allows. No dialog of the page comes before it; the flow goes straight to
        // signing.
        auto *approve = new AppButton(s.approve, [self, read] {
            if (self)
                detach(self->decide(read, ApprovalActionType::approved), "Request page approval");
        });
        approve->setObjectName(QStringLiteral("approve"));
        layout->addWidget(approve);
    }
    return bar;
}

QCoro::Task<void> RequestPage::comment(RequestRead read)
{
    QPointer<RequestPage> self(this);
    const auto &s = approvalStrings().request;
    auto asked = ask(this, s.comment, s.comment);
    const std::optional<QString> text = co_await asked;
    // Nothing is sent when the dialog gives no text or the page was destroyed while it was open.
    // The test must come before send, which uses the page.
    if (!text || !self)
        co_return;
    Json arguments{{"id", read.request.id.toStdString()}, {"comments", text->toStdString()}};
    // The step key is present only when a step waits for this user; a comment by anyone else names
    // the request alone.
    if (read.mine)
        arguments["step"] = read.mine->id.toStdString();
    auto sending = send(QStringLiteral("approval.comment"), std::move(arguments));
    co_await sending;
}

QCoro::Task<void> RequestPage::cancel(RequestRead read)
{
    QPointer<RequestPage> self(this);
    const auto &s = approvalStrings().request;
    auto asked = ask(this, s.cancelRequest, s.reason);
    const std::optional<QString> reason = co_await asked;
    // Same rule as for a comment: no reason or no page means that the request is left as it is.
    if (!reason || !self)
        co_return;
    auto sending = send(QStringLiteral("approval.cancel"),
        Json{{"id", read.request.id.toStdString()}, {"reason", reason->toStdString()}});
    co_await sending;
}

QCoro::Task<void> RequestPage::send(QString method, nlohmann::json arguments)
{
    // Fetched before the lambda, which holds the shared pointer and the arguments by value, so the
    // command itself does not reach back into the page.
    auto backend = this->backend();
    auto guarded = guard(this, [backend, method, arguments]() -> QCoro::Task<void> {
        auto sending = backend->command(method, arguments);
        co_await sending;
    });
    // The result of guard is dropped, so a comment or cancellation shows no success message here,
    // unlike a decision.
    co_await guarded;
}

QCoro::Task<void> RequestPage::delegate(RequestRead read)
{
    QPointer<RequestPage> self(this);
    // Kept in a local because pickApprover takes the lookup by reference, and this shared pointer
    // holds it alive during the wait.
    const auto lookup = LookupScope::of(this);
    // Neither the user nor the requester is offered as a delegate.
    auto picking = pickApprover(this, *lookup, {backend()->me(), read.request.requesterId});
    const std::optional<QString> person = co_await picking;
    if (!person || !self)
        co_return;
    // A delegation is signed like any other decision, with no comment and the chosen person as
    // delegateTo.
    auto deciding = decide(std::move(read), ApprovalActionType::delegated, std::nullopt, person);
    co_await deciding;
}

QCoro::Task<void> RequestPage::reject(RequestRead read)
{
    QPointer<RequestPage> self(this);
    const auto &s = approvalStrings().request;
    auto asked = ask(this, s.reject, s.reason);
    const std::optional<QString> reason = co_await asked;
    if (!reason || !self)
        co_return;
    // The reason travels as the decision's comments, so it is among the fields handed to sign.
    auto deciding = decide(std::move(read), ApprovalActionType::rejected, reason);
    co_await deciding;
}

// Common end of approve, reject and delegate. What the page supplies, namely the backend, the
// clock and the change's label, is fetched before the guarded work starts. The buttons leading
// here appear only when mine is set; without it the decision would carry an empty step id.
QCoro::Task<void> RequestPage::decide(RequestRead read, ApprovalActionType action,
    std::optional<QString> comments, std::optional<QString> delegateTo)
{
    QPointer<RequestPage> self(this);
    ProviderContainer &providers = ProviderScope::of(this);
    const std::shared_ptr<ApprovalBackend> backend = providers.read(approvalBackendProvider);
    const std::shared_ptr<Clock> clock = providers.read(approvalClockProvider);
    const QString what = LookupScope::of(this)->actionLabel(read.request.entityType);
    // Only locals are named inside, so the copies include no pointer to the page. The body is a
    // coroutine that reads them after it resumes, so the closure must live until it finishes.
    auto guarded = guard(this, [=]() -> QCoro::Task<void> {
        // The time is taken here, after any dialog: if the user spends a minute typing a reason,
        // the decision carries the time at the end of that minute.
        const ApprovalDecision decision{
            .action = action,
            .request = read.request.id,
            .step = read.mine ? read.mine->id : QString(),
            .subject = requestSubject(read.request),
            .actor = backend->me(),
            .at = Timestamp(std::chrono::milliseconds(clock->nowMs())),
            .comments = comments,
            .delegateTo = delegateTo,
        };
        // Signing comes first, so if it throws, nothing is sent. The prompt names the action and
        // the change.
        auto signing = backend->sign(decision, promptFor(action, what));
        const SignedDecision signedDecision = co_await signing;
        auto sending
            = backend->call(QStringLiteral("approval.decide"), Json{{"decision", signedDecision.toJson()}});
        co_await sending;
    });
    const bool recorded = co_await guarded;
    // The order matters: self must be known to be alive before window() is called on it. A hidden
    // window gets no message even though the decision went through.
    if (recorded && self && self->window()->isVisible())
        showAppSnackBar(self, approvalStrings().request.decisionRecorded);
}

} // namespace kuvra::approvals
