/*
 * Shows whether the user is at work, lets them clock in or out and lists their punches, including
 * those only this device holds. The first show reads the provider scope and places a watched view
 * whose loader is read and whose builder is build. A press runs clockThenReload, which has clock
 * store a draft and flush the outbox and then asks for a new load; read flushes too before it asks
 * the Head. Coroutines take what they need from the scope before their first wait, because the
 * page can be destroyed meanwhile, and test a guarded pointer before touching it again.
 */
#include "clock_page.h"

#include "attendance/clock/attendance_icons.h"
#include "attendance/clock/punch_tile.h"
#include "attendance/everyone/attendance_page.h"
#include "attendance/everyone/locations_page.h"
#include "attendance/everyone/manager_page.h"
#include "attendance/outbox/punch_outbox.h"
#include "attendance/ports/attendance_backend.h"
#include "attendance/ports/attendance_frame.h"
#include "attendance/position/position_source.h"
#include "attendance/requests/my_requests_page.h"
#include "attendance/requests/request_texts.h"
#include "attendance/store/key_value_store.h"
#include "attendance_strings.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "sync/clock.h"
#include "sync/detach.h"
#include "sync/json_read.h"
#include "theme/material/app_fonts.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/organisms/app_dialog.h"
#include "ui/section/watched.h"

#include <QFrame>
#include <QPainter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kuvra {
namespace {

constexpr int kListPadding = 16;
constexpr int kButtonGap = 8;
constexpr int kDividerHeight = 32;
constexpr int kAppBarPaddingH = 16;
constexpr int kAppBarHeight = 56;
constexpr int kStatusIconSize = 24;

// Only "yes" is ever written under this key. A refusal leaves no trace, so the next clock action
// asks again.
const QString consentKey = QStringLiteral("attendance.consent");

const auto &texts() { return attendanceStrings().current(); }

// The bare text of a failure, as a person reads it.
QString failureText(std::exception_ptr failure)
{
    // Rethrowing is how the type behind the pointer is found, so failure must not be null. An
    // exception of an unknown type gives an empty text.
    try {
        std::rethrow_exception(failure);
    } catch (const KuvraError &error) {
        return QString::fromStdString(error.message());
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QString();
    }
}

// Joins the Head's answer with the drafts it has not received. An "in" field that is missing or
// not a boolean counts as not clocked in.
ClockValue readAnswer(const nlohmann::json &answer, std::vector<PunchDraft> waiting)
{
    json::requireObject(answer, "attendance.me answer");
    ClockValue value;
    for (const auto &punch : json::requireArrayField(answer, "punches"))
        value.punches.push_back(Punch::fromJson(punch));
    const auto in = answer.find("in");
    value.clockedIn = in != answer.end() && in->is_boolean() && in->get<bool>();
    value.policy = AttendancePolicy::fromJson(json::requireObjectField(answer, "policy"));
    // The newest draft is later news than the Head's answer, so it decides the status: with "in"
    // false and drafts in, out, in, the user is at work. This relies on the drafts being oldest
    // first and must run before they are moved away.
    if (!waiting.empty())
        value.clockedIn = waiting.back().kind == QLatin1String("in");
    value.waiting = std::move(waiting);
    return value;
}

// A waiting draft shown as a punch: what the device knows of it, nothing the Head decides.
Punch punchOf(const PunchDraft &draft)
{
    Punch punch;
    punch.id = draft.id;
    punch.kind = draft.kind;
    punch.at = draft.at;
    // The Head has not received the draft yet, so its own moment fills this field too.
    punch.received = draft.at;
    return punch;
}

// Both arguments come by value, so the coroutine's frame owns them for as long as the command is
// under way.
QCoro::Task<void> sendPunch(std::shared_ptr<AttendanceBackend> backend, PunchDraft draft)
{
    auto sending = backend->command(QStringLiteral("attendance.punch"), nlohmann::json(draft.toJson()));
    co_await sending;
}

// A 32-pixel band with a hairline across its middle in the theme's outline colour.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("divider"));
        setFixedHeight(kDividerHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, height() / 2, width(), 1), controlTheme(this).scheme.outlineVariant);
    }
};

} // namespace

ClockPage::ClockPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("clockPage"));
    setFocusPolicy(Qt::StrongFocus);
    // It takes the focus for its keys: named as its title reads.
    setAccessibleName(texts().title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The app bar's buttons (requests, everyone, work locations) come with their pages.
    auto *appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("appBar"));
    appBar->setFixedHeight(kAppBarHeight);
    auto *barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(kAppBarPaddingH, 0, kAppBarPaddingH, 0);
    auto *title = new StyledText(texts().title, [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withColor(theme.scheme.onSurface);
    }, appBar);
    title->setObjectName(QStringLiteral("title"));
    title->setSingleLine(true);
    barLayout->addWidget(title, 1, Qt::AlignVCenter);
    markPageTitle(title);
    // Turns null when the page is destroyed, so a callback that outlives the page does nothing.
    QPointer<ClockPage> self(this);
    auto *requests = new AppIconButton(requestIcons::editCalendar, [self] {
        if (self)
            openMyRequests(self, ProviderScope::of(self).read(attendanceBackendProvider));
    }, AppIconButtonVariant::ghost, texts().requests.title, appBar);
    requests->setObjectName(QStringLiteral("requests"));
    barLayout->addWidget(requests, 0, Qt::AlignVCenter);
    layout->addWidget(appBar);
}

ClockPage::~ClockPage() = default;

void ClockPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page gets a show event each time it reappears; the view and the manager's buttons must be
    // added only the first time.
    if (watched_)
        return;
    // The scope is read once the page is in place: the host attaches it around the page.
    auto backend = ProviderScope::of(this).read(attendanceBackendProvider);
    QPointer<ClockPage> self(this);
    // Asked once, at the first show: a right that changes later neither adds nor removes the
    // buttons on this page.
    if (backend->canManage())
        addManagerButtons();
    watched_ = new Watched<ClockValue>(
        [self]() -> QCoro::Task<std::optional<ClockValue>> {
            // The loader may still be called after the page is gone and must return a task all the
            // same. The inner lambda captures nothing, so its coroutine does not depend on the
            // temporary closure.
            if (!self)
                return []() -> QCoro::Task<std::optional<ClockValue>> { co_return std::nullopt; }();
            return self->read();
        },
        [backend] { return backend->changes(); },
        [self](QWidget *, const ClockValue &value, std::function<void()> reload) -> QWidget * {
            return self ? self->build(value, std::move(reload)) : new QWidget;
        },
        attendancePanelTexts, this);
    watched_->setObjectName(QStringLiteral("watched"));
    static_cast<QVBoxLayout *>(layout())->addWidget(watched_, 1);
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    watched_->setVisible(true);
}

void ClockPage::addManagerButtons()
{
    // The name must stay the same as the one the constructor gives the bar, because its layout is
    // taken straight from the search result.
    auto *bar = findChild<QWidget *>(QStringLiteral("appBar"))->layout();
    QPointer<ClockPage> self(this);
    auto *everyone = new AppIconButton(attendanceIcons::group, [self] {
        if (self)
            everyone::openAbove(self, new AttendancePage);
    }, AppIconButtonVariant::ghost, texts().everyone, this);
    everyone->setObjectName(QStringLiteral("everyone"));
    bar->addWidget(everyone);
    auto *locations = new AppIconButton(attendanceIcons::place, [self] {
        if (self)
            everyone::openAbove(self, new LocationsPage);
    }, AppIconButtonVariant::ghost, texts().locations.title, this);
    locations->setObjectName(QStringLiteral("locations"));
    bar->addWidget(locations);
}

void ClockPage::keyPressEvent(QKeyEvent *event)
{
    // Before the first show there is nothing to reload, and the key goes to the base class.
    // Returning early leaves the event accepted, so no parent widget handles the same F5.
    if (event->key() == Qt::Key_F5 && watched_) {
        watched_->reload();
        return;
    }
    QWidget::keyPressEvent(event);
}

std::shared_ptr<PunchOutbox> ClockPage::outbox()
{
    // Fetched at first use, since the scope is attached only after construction, and then kept, so
    // loads and clock actions work on the same outbox.
    if (!outbox_)
        outbox_ = PunchOutbox::of(ProviderScope::of(this).read(attendanceStoreProvider));
    return outbox_;
}

QCoro::Task<void> ClockPage::flush()
{
    QPointer<ClockPage> self(this);
    auto backend = ProviderScope::of(this).read(attendanceBackendProvider);
    auto outbox = this->outbox();
    auto flushing = outbox->flush([backend](PunchDraft draft) { return sendPunch(backend, std::move(draft)); });
    const std::vector<PunchRefusal> refusals = co_await flushing;
    // The page may have closed during the wait, and then there is nowhere to show the refusals.
    if (!self)
        co_return;
    for (const PunchRefusal &refusal : refusals)
        showAppSnackBar(self, texts().refused.arg(when(refusal.draft.at),
                                                 QString::fromStdString(refusal.failure.message())));
}

QCoro::Task<std::optional<ClockValue>> ClockPage::read()
{
    QPointer<ClockPage> self(this);
    auto backend = ProviderScope::of(this).read(attendanceBackendProvider);
    auto outbox = this->outbox();

    // Flushing comes before both reads, so that a draft handed over now is no longer listed as
    // waiting and the Head's answer can already contain it.
    auto flushing = flush();
    co_await flushing;
    auto reading = outbox->drafts();
    std::vector<PunchDraft> waiting = co_await reading;

    std::exception_ptr failure;
    try {
        auto calling = backend->call(QStringLiteral("attendance.me"));
        const nlohmann::json answer = co_await calling;
        // The drafts are passed as a copy. If parsing the answer throws, the fallback below still
        // needs them.
        co_return readAnswer(answer, waiting);
    } catch (...) {
        failure = std::current_exception();
    }
    // Without drafts the device knows nothing about the user's status, so the load itself fails
    // and the watched view receives the error.
    if (waiting.empty())
        std::rethrow_exception(failure);
    // The Head is out of reach: what this device still holds says where the user stands.
    ClockValue value;
    // The list cannot be empty here, so back() is valid. The punches stay empty and the policy
    // keeps its defaults, since no usable answer came.
    value.clockedIn = waiting.back().kind == QLatin1String("in");
    value.waiting = std::move(waiting);
    co_return value;
}

QCoro::Task<bool> ClockPage::consented()
{
    QPointer<ClockPage> self(this);
    auto store = ProviderScope::of(this).read(attendanceStoreProvider);
    auto reading = store->read(consentKey);
    const std::optional<QString> stored = co_await reading;
    if (stored == QStringLiteral("yes"))
        co_return true;
    if (!self)
        co_return false;
    const auto &consent = texts().consent;
    auto asking = showAppDialog(self, consent.title, consent.explanation, consent.agree, consent.refuse);
    const bool agreed = co_await asking;
    if (!agreed)
        co_return false;
    // The store was fetched before the first wait, so the agreement is saved even if the page
    // closed while the dialog was open.
    auto writing = store->write(consentKey, QStringLiteral("yes"));
    co_await writing;
    co_return true;
}

QCoro::Task<bool> ClockPage::clock(QString kind, AttendancePolicy policy)
{
    QPointer<ClockPage> self(this);
    setBusy(true);
    // Tells two failures apart. While it is false the punch is lost and the user gets a message;
    // once it is true only handing over failed, which is just logged. Both return false.
    bool stored = false;
    std::exception_ptr failure;
    try {
        auto source = ProviderScope::of(this).read(positionSourceProvider);
        auto outbox = this->outbox();
        std::optional<PositionFix> position;
        // The source may be null; then neither the consent dialog nor a position reading takes
        // place.
        if (source) {
            auto asking = consented();
            if (co_await asking) {
                auto reading = source->current();
                position = co_await reading;
            }
        }
        // A missing position does not stop the punch, even when the policy requires one: the user
        // is told and the draft is stored without it.
        if (!position && policy.requireLocation && self)
            showAppSnackBar(self, texts().noPosition);

        // Taken after the consent dialog and the position reading, so the time these took lies
        // before the recorded moment.
        const Moment at = momentFromMs(Clock::system().nowMs());
        std::optional<nlohmann::json> positionJson;
        if (position)
            positionJson = nlohmann::json(position->toJson());
        auto adding = outbox->add(kind, at, positionJson);
        co_await adding;
        stored = true;

        // The draft is already stored, so the action counts as done although no page is left to
        // flush or to update.
        if (!self)
            co_return true;
        auto flushing = flush();
        co_await flushing;
    } catch (...) {
        failure = std::current_exception();
    }
    // Success and failure both arrive here because the catch only keeps the exception. Otherwise a
    // failure would leave the button without its action.
    if (self)
        self->setBusy(false);
    if (!failure)
        co_return true;
    // Once the punch is stored it is safe and goes out with a later flush; before that the
    // person must know it was not kept.
    if (!stored && self)
        showAppSnackBar(self, texts().notSaved.toString() + failureText(failure));
    qWarning().noquote() << "Clock action failed:" << failureText(failure);
    co_return false;
}

QCoro::Task<void> ClockPage::clockThenReload(QString kind, AttendancePolicy policy, std::function<void()> reload)
{
    QPointer<ClockPage> self(this);
    auto clocking = clock(std::move(kind), policy);
    const bool done = co_await clocking;
    // A false result keeps the current view; the reload callback is used only while the page
    // exists.
    if (done && self)
        reload();
}

// Busy replaces the button's handler with an empty function, and idle puts clockAction_ back. The
// flag is kept even when there is no button, so that build can apply it to the next one.
void ClockPage::setBusy(bool busy)
{
    busy_ = busy;
    if (clockButton_)
        clockButton_->setOnPressed(busy ? std::function<void()>() : clockAction_);
}

QWidget *ClockPage::build(const ClockValue &value, std::function<void()> reload)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(kListPadding, kListPadding, kListPadding, kListPadding);
    column->setSpacing(0);

    auto *status = new QWidget(list);
    status->setObjectName(QStringLiteral("status"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(kListPadding);
    auto *statusIcon = new Glyph(value.clockedIn ? attendanceIcons::work : attendanceIcons::home, kStatusIconSize,
                                 [](const AppTheme &theme) { return theme.scheme.onSurface; }, status);
    statusIcon->setObjectName(QStringLiteral("statusIcon"));
    statusRow->addWidget(statusIcon, 0, Qt::AlignVCenter);
    auto *statusText = new StyledText(value.clockedIn ? texts().atWork : texts().notClockedIn,
                                      [](const AppTheme &theme) {
                                          return theme.textTheme.titleMedium.withColor(theme.scheme.onSurface);
                                      }, status);
    statusText->setObjectName(QStringLiteral("statusText"));
    statusRow->addWidget(statusText, 1, Qt::AlignVCenter);
    column->addWidget(status);
    column->addSpacing(kButtonGap);

    // The button offers the opposite of the present state: someone at work gets "out", anyone else
    // "in".
    const QString kind = value.clockedIn ? QStringLiteral("out") : QStringLiteral("in");
    auto *button = new AppButton(value.clockedIn ? texts().clockOutButton : texts().clockInButton);
    button->setParent(list);
    button->setObjectName(QStringLiteral("clock"));
    button->setIcon(value.clockedIn ? attendanceIcons::logout : attendanceIcons::login);
    QPointer<ClockPage> self(this);
    // Policy and reload are captured by value because the action outlives this call and its
    // reference to the value. The busy test stops a second press from storing another punch while
    // the first is under way.
    clockAction_ = [self, kind, policy = value.policy, reload] {
        if (self && !self->busy_)
            detach(self->clockThenReload(kind, policy, reload), "Clock action");
    };
    clockButton_ = button;
    // A reload can replace the button in the middle of an action, so the new one takes over the
    // current state. This must follow the two assignments above, which setBusy reads.
    setBusy(busy_);
    column->addWidget(button);
    column->addWidget(new Divider(list));

    // Drafts are held oldest first and walked backwards, which puts the newest at the top. The
    // Head's punches follow in the order it sent them.
    for (auto draft = value.waiting.rbegin(); draft != value.waiting.rend(); ++draft)
        column->addWidget(new PunchTile(punchOf(*draft), std::nullopt, true, list));
    for (const Punch &punch : value.punches)
        column->addWidget(new PunchTile(punch, std::nullopt, false, list));
    if (value.punches.empty() && value.waiting.empty()) {
        auto *empty = new StyledText(texts().empty, [](const AppTheme &theme) {
            return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant);
        }, list);
        empty->setObjectName(QStringLiteral("empty"));
        column->addWidget(empty);
    }
    column->addStretch(1);
    // The scroll area takes ownership of the list, whose layout must already be in place at this
    // point.
    scroll->setWidget(list);
    return scroll;
}

} // namespace kuvra
