/*
 * Decides once, in the constructor, which rows this device gets from its role, its approval right
 * and whether the company is moving; afterwards this code changes only the title and the
 * connection row. The connection row follows the link's events through a detached loop, and the
 * title follows readInfo(), which runs at the start and again after a successful manual reconnect.
 * Taps either push a new page through open() or run leave(), which asks for confirmation first.
 * The destructor must stop the loop, since it outlives the constructor call that started it.
 */
#include "phone_page.h"

#include "access_log_page.h"
#include "ask_to_approve_panel.h"
#include "branch_heads_panel.h"
#include "browser_code_page.h"
#include "kuvra_people/kuvra_controller.h"
#include "kuvra_strings.h"
#include "phone_support.h"
#include "retention_panel.h"
#include "wake_ups_panel.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "head_link/head_link.h"
#include "head_link/shell_link.h"
#include "sync/detach.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_card.h"
#include "ui/organisms/app_dialog.h"
#include "ui/section/section_list.h"

#include <QDebug>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr char16_t connectedIcon = 0xE2BF;   // cloud with a tick
constexpr char16_t unreachableIcon = 0xE2C1; // struck-out cloud
constexpr char16_t roleIcon = 0xE7FD;
constexpr char16_t browserIcon = 0xE30A;
constexpr char16_t inviteIcon = 0xE7FE;
constexpr char16_t accessIcon = 0xE873;
constexpr char16_t deviceIcon = 0xE32C;
constexpr char16_t leaveIcon = 0xE879;

const auto &texts()
{
    return kuvraStrings().current().phone;
}

// A role other than owner or admin is titled as staff, so a value added to DeviceRole later reads
// as staff until it gets its own case.
QString roleTitle(DeviceRole role)
{
    switch (role) {
    case DeviceRole::owner:
        return texts().role.owner;
    case DeviceRole::admin:
        return texts().role.admin;
    default:
        return texts().role.staff;
    }
}

ListRow *entry(const QString &title, const QString &subtitle, char16_t icon, const char *name)
{
    auto *row = new ListRow(title, subtitle, nullptr, icon);
    row->setObjectName(QString::fromLatin1(name));
    return row;
}

} // namespace

// The order of the appends is the order on screen. For example, an admin without the approval
// right, in a company that is not moving, gets the connection, the role, the request to approve,
// the sign-in and invite entries, the device and the leave row.
PhonePage::PhonePage(ShellState phone, std::shared_ptr<ShellLink> link, QWidget *parent)
    : QWidget(parent), phone_(std::move(phone)), link_(std::move(link))
{
    setObjectName(QStringLiteral("phonePage"));
    const DeviceCertificate &certificate = phone_.enrolment().certificate();
    const DeviceRole role = certificate.role;
    const bool owner = role == DeviceRole::owner;
    const bool approves = phone_.enrolment().approval().has_value();
    const bool moving = phone_.moving().has_value();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    title_ = phone::styledText(QString(), "phoneTitle", [](const AppTheme &theme) {
        return theme.textTheme.titleLarge.withColor(theme.scheme.onSurface);
    });
    title_->setContentsMargins(16, 12, 16, 8);
    layout->addWidget(title_);

    QList<QWidget *> rows;
    // The connection row is replaced on every change, so it lives in its own holder;
    // showConnection() can then clear that layout without disturbing its place in the list.
    auto *connection = new QWidget;
    connection->setObjectName(QStringLiteral("connection"));
    connectionSlot_ = new QVBoxLayout(connection);
    connectionSlot_->setContentsMargins(0, 0, 0, 0);
    rows.append(connection);
    if (moving)
        rows.append(movingNotice());
    rows.append(entry(roleTitle(role), approves ? texts().role.approves : texts().role.doesNotApprove, roleIcon,
                      "roleTile"));
    // An owner is not offered the request, whatever the enrolment says about approval.
    if (!approves && !owner)
        rows.append(new phone::AskToApprove(phone_, link_));

    ListRow *signIn = entry(texts().browser.signIn, texts().browser.signInSubtitle, browserIcon, "signInEntry");
    signIn->setOnTap([this] { open(new BrowserCodePage(link_)); });
    rows.append(signIn);
    if (owner || role == DeviceRole::admin) {
        ListRow *invite = entry(texts().browser.forSomeoneElse, texts().browser.forSomeoneElseSubtitle, inviteIcon,
                                "inviteEntry");
        invite->setOnTap([this] { open(new BrowserInvitePage(link_)); });
        rows.append(invite);
    }
    if (owner) {
        rows.append(new phone::BranchHeads(phone_, link_));
        rows.append(new phone::WakeUps(link_));
        rows.append(new phone::Retention(link_));
        ListRow *access = entry(texts().access.title, texts().access.subtitle, accessIcon, "accessEntry");
        access->setOnTap([this] { open(new phone::AccessLog(link_)); });
        rows.append(access);
    }
    rows.append(entry(texts().device.arg(certificate.device), QString(), deviceIcon, "deviceTile"));
    // While the company is moving, the notice near the top carries its own button for leave(), so
    // this row is left out. An owner gets no leave row in either case.
    if (!owner && !moving) {
        ListRow *leaving = entry(texts().leave.title, texts().leave.subtitle, leaveIcon, "leaveTile");
        leaving->setOnTap([this] {
            detach(leave(texts().leave.confirmTitle, texts().leave.confirmText, texts().leave.leave),
                   "Leaving the company");
        });
        rows.append(leaving);
    }
    layout->addWidget(scrollingList(rows, 16), 1);

    // The first state is read from the link directly, because the events followed below only
    // report what happens from now on.
    connected_ = link_->connected();
    showConnection();
    showTitle();
    auto listener = std::make_shared<Broadcast<bool>::Listener>(link_->connection().listen());
    // Stopping resumes the loop from inside the destructor, while the page still looks alive.
    auto following = std::make_shared<bool>(true);
    stopConnection_ = [listener, following] {
        *following = false;
        listener->stop();
    };
    // The loop's state is passed as parameters because the closure is a temporary: captures would
    // be gone after the first suspension, whereas parameters are copied into the coroutine frame.
    // The page goes in as a guarded pointer, and the listener and flag are shared with
    // stopConnection_.
    detach([](QPointer<PhonePage> self, std::shared_ptr<Broadcast<bool>::Listener> events,
              std::shared_ptr<bool> stillFollowing) -> QCoro::Task<void> {
        while (true) {
            auto next = events->next();
            const std::optional<bool> up = co_await next;
            // The flag covers the time when the destructor is running and the guarded pointer is
            // still set; the pointer covers the time after that.
            if (!self || !*stillFollowing)
                co_return;
            // A stream that ended says nothing more: the link is gone.
            self->connected_ = up.value_or(false);
            self->showConnection();
            if (!up)
                co_return;
        }
    }(this, listener, following),
           "Following the link on the phone page");
    detach(readInfo(), "Reading the Head's name");
}

PhonePage::~PhonePage()
{
    stopConnection_();
}

// Asks the Head for its name and updates the title. Reads are numbered, so when tryAgain() starts
// read 2 while read 1 is still waiting, the outcome of read 1 is ignored, even if it arrives last.
QCoro::Task<void> PhonePage::readInfo()
{
    QPointer<PhonePage> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    const std::uint64_t read = ++infoReads_;
    std::optional<QString> name;
    try {
        auto reading = link->call(QStringLiteral("head.info"));
        const phone::Json answer = co_await reading;
        if (phone::isText(answer, "name"))
            name = phone::textAt(answer, "name");
    } catch (...) {
        // The title falls back to the company's stored name.
    }
    if (!self || self->infoReads_ != read)
        co_return;
    // Assigned even when empty: if the newest read fails, a name found earlier is dropped and
    // showTitle() falls back.
    self->headName_ = name;
    self->showTitle();
}

// The name from the Head wins over the one stored at enrolment, and the general wording is used
// only when neither exists. The window title is set along with the label so that the two stay the
// same.
void PhonePage::showTitle()
{
    const std::optional<QString> &stored = phone_.enrolment().companyName();
    const QString title = headName_ ? *headName_ : stored ? *stored : texts().company.toString();
    title_->setText(title);
    title_->setAccessibleName(title);
    setWindowTitle(title);
}

// Rebuilds the row from connected_, which callers must set first. Only the unreachable state gets
// a retry button; when connected, the text also tells whether the link prefers the relay.
void PhonePage::showConnection()
{
    // This can be reached from the retry button inside the row being replaced; clearLayout()
    // defers the deletion, so the button is not destroyed while its own press is being handled.
    phone::clearLayout(connectionSlot_);
    AppButton *retry = nullptr;
    QString text;
    if (connected_) {
        text = link_->link().preferRelay() ? texts().connectedViaRelay : texts().connected;
    } else {
        text = texts().unreachable;
        retry = new AppButton(texts().tryAgain, [this] { detach(tryAgain(), "Reconnecting to the Head"); },
                              AppButtonVariant::secondary, AppButtonSize::small);
        retry->setObjectName(QStringLiteral("connectionRetry"));
    }
    auto *row = new ListRow(text, QString(), retry, connected_ ? connectedIcon : unreachableIcon);
    row->setObjectName(QStringLiteral("connectionTile"));
    connectionSlot_->addWidget(row);
}

// A failed attempt changes nothing, so the unreachable row and its button stay for another try.
QCoro::Task<void> PhonePage::tryAgain()
{
    QPointer<PhonePage> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    auto reconnecting = link->reconnect();
    const bool up = co_await reconnecting;
    if (!up || !self)
        co_return;
    // The link is asked again instead of relying on the result of reconnect(), since the
    // connection may have changed before this coroutine resumed.
    self->connected_ = link->connected();
    self->showConnection();
    auto reading = self->readInfo();
    co_await reading;
}

// Serves both leaving and re-enrolling, which differ only in wording. The texts are taken by value
// because they must live in the coroutine frame while the dialog is open.
QCoro::Task<void> PhonePage::leave(QString title, QString text, QString confirm)
{
    QPointer<PhonePage> self(this);
    auto asking = showAppDialog(this, title, text, confirm, texts().cancel);
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    // The shared pointer keeps the controller alive until it has finished, even if the page is
    // replaced in the meantime; nothing of the page is used after the wait.
    const std::shared_ptr<KuvraController> controller = ProviderScope::of(self).read(kuvraControllerProvider);
    auto leaving = controller->leave();
    co_await leaving;
}

// An exception from pushPage() is logged here, because the callers are tap handlers and it must
// not escape into Qt's event handling.
void PhonePage::open(QWidget *page)
{
    try {
        pushPage(this, page);
    } catch (const std::exception &error) {
        qWarning() << "The phone page cannot open a page:" << error.what();
    }
}

// Builds the card shown while the company is moving. Its button goes through leave() with its own
// texts, so the same confirmation comes before the enrolment is given up.
QWidget *PhonePage::movingNotice()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    column->addWidget(phone::styledText(texts().moving.title, "movingTitle", [](const AppTheme &theme) {
        return theme.textTheme.titleMedium.withColor(theme.scheme.onTertiaryContainer);
    }));
    column->addWidget(phone::styledText(texts().moving.text, "movingText", [](const AppTheme &theme) {
        return theme.textTheme.bodyMedium.withColor(theme.scheme.onTertiaryContainer);
    }));
    auto *reEnrol = new AppButton(texts().moving.reEnrol, [this] {
        detach(leave(texts().moving.confirmTitle, texts().moving.confirmText, texts().moving.reEnrol),
               "Unlinking from the old company");
    });
    reEnrol->setObjectName(QStringLiteral("reEnrol"));
    column->addWidget(reEnrol, 0, Qt::AlignLeft);

    auto *notice = new QWidget;
    notice->setObjectName(QStringLiteral("movingNotice"));
    auto *outer = new QVBoxLayout(notice);
    outer->setContentsMargins(16, 8, 16, 8);
    outer->addWidget(new AppCard(content, {}, [](const AppTheme &theme) { return theme.scheme.tertiaryContainer; }));
    return notice;
}

} // namespace kuvra
