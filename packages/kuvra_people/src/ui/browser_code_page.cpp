/*
 * Shows sign-in codes for a browser: BrowserCodePage asks for one at once and on request, and
 * BrowserInvitePage invites another person and shows the code once the invite is approved. Both
 * draw a code with CodeCard. On the invite page, choosing a person runs ask, while topic notices
 * and a restored connection run refresh; both change the page's state and let rebuild draw it. The
 * coroutines keep the link alive themselves and check a guarded pointer after waiting, as the page
 * can be closed meanwhile.
 */
#include "browser_code_page.h"

#include "kuvra_strings.h"
#include "phone_support.h"

#include "head_link/shell_link.h"
#include "sync/detach.h"
#include "sync/errors.h"
#include "sync/json_read.h"
#include "theme/material/app_fonts.h"
#include "theme/material/app_theme.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/glyph.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_select.h"
#include "ui/organisms/app_card.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {

using phone::Code;
using phone::CodeCard;
using phone::Invitee;
using phone::Json;

namespace {

constexpr char16_t refreshIcon = 0xE5D5;
constexpr char16_t hourglassIcon = 0xE88B;
constexpr char16_t blockedIcon = 0xE14B;

const auto &texts()
{
    return kuvraStrings().current().phone.browser;
}

QVBoxLayout *column(int spacing = 12)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

namespace phone {

// Throws when a field is missing or mistyped or the time cannot be parsed, so a Code made here has
// a valid expiry. The time is turned into local time for display: 10:00Z becomes 12:00 on a device
// two hours ahead of UTC.
Code Code::fromJson(const Json &json)
{
    json::requireObject(json, "A sign-in code");
    const QString code = QString::fromStdString(json::requireString(json, "code"));
    const QString expires = QString::fromStdString(json::requireString(json, "expires"));
    const QDateTime at = QDateTime::fromString(expires, Qt::ISODateWithMs);
    if (!at.isValid())
        throw FormatError("The code's expiry is not an ISO-8601 time");
    return Code{code, at.toLocalTime()};
}

// Puts a dash after the fourth character to make the code easier to read: 12345678 becomes
// 1234-5678. A code shorter than four characters, such as 123, comes back unchanged.
QString Code::shown() const
{
    if (code.size() < 4)
        return code;
    return code.left(4) + u'-' + code.mid(4);
}

CodeCard::CodeCard(const Code &code, bool handOver, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("codeCard"));
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    auto *shown = new QLabel(code.shown());
    shown->setObjectName(QStringLiteral("codeText"));
    // Keeps the label from reading the code as markup, whatever characters it holds.
    shown->setTextFormat(Qt::PlainText);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A fixed-pitch face keeps every figure the same width, so the code reads in even columns.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(32);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    shown->setFont(font);
    shown->setAlignment(Qt::AlignCenter);
    // Assistive technology gets the code as received, without the dash added for the eye.
    shown->setAccessibleName(code.code);
    layout->addWidget(shown);

    // Only the time of day is shown, without the date.
    const QString time = QLocale().toString(code.expires.time(), QLocale::ShortFormat);
    const auto &strings = kuvraStrings().current().phone.browser;
    layout->addWidget(styledText((handOver ? strings.handOverValidUntil : strings.validUntil).arg(time), "codeValidity",
                                 smallStyle));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppCard(content));
}

} // namespace phone

BrowserCodePage::BrowserCodePage(std::shared_ptr<ShellLink> link, QWidget *parent)
    : QWidget(parent), link_(std::move(link))
{
    setObjectName(QStringLiteral("browserCodePage"));
    setWindowTitle(texts().signIn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(phone::styledText(texts().codeInstruction, "codeInstruction", phone::bodyStyle));
    slot_ = column();
    layout->addLayout(slot_);
    newCode_ = new AppButton(texts().newCode, {}, AppButtonVariant::secondary);
    newCode_->setObjectName(QStringLiteral("newCode"));
    newCode_->setIcon(refreshIcon);
    newCode_->setAccessibleName(texts().newCode);
    layout->addWidget(newCode_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // Comes last because offer fills slot_ and changes newCode_, which have to exist by then.
    offer();
}

void BrowserCodePage::offer()
{
    // Numbers each request so that only the newest may draw. If offers_ is 3 when the answer to
    // request 2 arrives, runOffer drops that answer.
    const std::uint64_t current = ++offers_;
    phone::clearLayout(slot_);
    slot_->addWidget(phone::progressIndicator("codeProgress"));
    // Takes the handler away so that the button does nothing while a request runs; runOffer puts
    // it back once it has drawn a code or an error.
    newCode_->setOnPressed({});
    detach(runOffer(current), "Asking the Head for a sign-in code");
}

QCoro::Task<void> BrowserCodePage::runOffer(std::uint64_t number)
{
    QPointer<BrowserCodePage> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    std::optional<Code> code;
    QString failure;
    try {
        auto offering = link->command(QStringLiteral("browser.offer"), Json::object());
        const Json answer = co_await offering;
        // Parsed inside the try, so an answer that is not a valid code is shown as an error like a
        // failed call, and code stays empty.
        code = Code::fromJson(answer);
    } catch (const CallFailed &error) {
        failure = QString::fromStdString(error.message());
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // A dropped answer must not touch the slot or the button, which by now belong to the newer
    // request.
    if (!self || self->offers_ != number)
        co_return;
    phone::clearLayout(slot_);
    if (code)
        slot_->addWidget(new CodeCard(*code, false));
    else
        slot_->addWidget(phone::styledText(failure, "codeError", phone::errorStyle));
    newCode_->setOnPressed([this] { offer(); });
}

BrowserInvitePage::BrowserInvitePage(std::shared_ptr<ShellLink> link, QWidget *parent)
    : QWidget(parent), link_(std::move(link))
{
    setObjectName(QStringLiteral("browserInvitePage"));
    setWindowTitle(texts().forSomeoneElse);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(phone::styledText(texts().inviteInstruction, "inviteInstruction", phone::bodyStyle));
    peopleSlot_ = column();
    layout->addLayout(peopleSlot_);
    errorLabel_ = phone::styledText(QString(), "inviteError", phone::errorStyle);
    errorLabel_->hide();
    layout->addWidget(errorLabel_);
    codesColumn_ = column();
    layout->addLayout(codesColumn_);
    asksColumn_ = column(4);
    layout->addLayout(asksColumn_);
    layout->addStretch(1);

    peopleSlot_->addWidget(phone::progressIndicator("peopleProgress"));
    detach(readPeople(), "Reading the people to invite");

    // Either topic may mean that an invite has changed, so both lead to the same refresh. Bursts
    // are cheap because refresh merges them.
    for (const char *topic : {"approval", "notices"})
        watches_.push_back(std::make_unique<phone::TopicWatch>(*link_, QString::fromLatin1(topic), this, [this] {
            detach(refresh(), "Refreshing the invites");
        }));
    // Shared between the loop below and stopConnection_, so the listener outlives whichever lets
    // go of it first.
    auto listener = std::make_shared<Broadcast<bool>::Listener>(link_->connection().listen());
    stopConnection_ = [listener] { listener->stop(); };
    // The lambda captures nothing on purpose: the closure is a temporary that is gone after this
    // statement, while parameters are kept in the coroutine's frame for as long as the loop runs.
    detach([](QPointer<BrowserInvitePage> self, std::shared_ptr<Broadcast<bool>::Listener> events) -> QCoro::Task<void> {
        while (true) {
            auto next = events->next();
            const std::optional<bool> up = co_await next;
            // An empty event ends the loop, and so does a page that has been deleted.
            if (!up || !self)
                co_return;
            // Only a connection that comes up asks for a refresh, to catch up on changes missed
            // while it was down.
            if (*up)
                detach(self->refresh(), "Refreshing the invites");
        }
    }(this, listener),
           "Following the link for the invites");
    detach(refresh(), "Refreshing the invites");
}

BrowserInvitePage::~BrowserInvitePage()
{
    // Stops the listener that the detached loop is still waiting on.
    stopConnection_();
}

QCoro::Task<void> BrowserInvitePage::readPeople()
{
    QPointer<BrowserInvitePage> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    QList<Invitee> people;
    QString failure;
    try {
        auto reading = link->call(QStringLiteral("people.list"));
        const Json answer = co_await reading;
        json::requireObject(answer, "The people list");
        for (const Json &person : json::requireArrayField(answer, "people")) {
            json::requireObject(person, "A person");
            // Inactive people are left out, and their id and name are not even required. For an
            // active person a missing field fails the whole list, and the error takes its place.
            if (json::requireBool(person, "active"))
                people.append({QString::fromStdString(json::requireString(person, "id")),
                               QString::fromStdString(json::requireString(person, "name"))});
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    phone::clearLayout(peopleSlot_);
    if (!failure.isEmpty()) {
        peopleSlot_->addWidget(phone::styledText(failure, "peopleError", phone::errorStyle));
        co_return;
    }
    showPeople(people);
}

void BrowserInvitePage::showPeople(const QList<Invitee> &people)
{
    QPointer<BrowserInvitePage> self(this);
    // Starts with nobody chosen. Choosing a person sends the invite straight away, with no further
    // confirmation.
    person_ = new AppSelect<Invitee>(
        std::nullopt, people,
        [self](const Invitee &chosen) {
            // A choice made while an invite is being sent is ignored, and the selector keeps its
            // earlier value.
            if (!self || self->busy_)
                return;
            self->person_->setValue(chosen);
            detach(self->ask(chosen.id), "Inviting a person");
        },
        texts().person, [](const Invitee &person) { return person.name; }, QString());
    person_->setObjectName(QStringLiteral("invitePerson"));
    person_->setEnabled(!busy_);
    peopleSlot_->addWidget(person_);
}

// Runs one pass at a time and merges requests that arrive during it. Three notices during a pass
// set again_ three times but cause one further pass. A caller that finds a pass running returns at
// once and does not wait for it.
QCoro::Task<void> BrowserInvitePage::refresh()
{
    QPointer<BrowserInvitePage> self(this);
    if (running_) {
        again_ = true;
        co_return;
    }
    running_ = true;
    try {
        do {
            // Cleared before the pass and not after it, so that a request arriving while the pass
            // waits is not lost.
            again_ = false;
            auto once = refreshOnce();
            co_await once;
            if (!self)
                co_return;
        } while (again_);
    } catch (...) {
        // Without this reset, every later refresh would take the early return above and the page
        // would stop updating.
        if (self)
            self->running_ = false;
        throw;
    }
    running_ = false;
}

QCoro::Task<void> BrowserInvitePage::refreshOnce()
{
    QPointer<BrowserInvitePage> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    try {
        auto listing = link->call(QStringLiteral("browser.invites"));
        const Json answer = co_await listing;
        json::requireObject(answer, "The invites");
        QList<Invite> invites;
        for (const Json &invite : json::requireArrayField(answer, "invites")) {
            json::requireObject(invite, "An invite");
            invites.append({QString::fromStdString(json::requireString(invite, "id")),
                            QString::fromStdString(json::requireString(invite, "name")),
                            QString::fromStdString(json::requireString(invite, "status"))});
        }
        QList<Invite> waiting;
        for (const Invite &invite : invites) {
            // Approved invites are exchanged for their codes one by one. Those with any other
            // status, whether still pending or not, go to the list of asks.
            if (invite.status != QStringLiteral("approved")) {
                waiting.append(invite);
                continue;
            }
            auto fetching = link->call(QStringLiteral("browser.invitation"), Json{{"id", invite.id.toStdString()}});
            const Json code = co_await fetching;
            // Checked after each fetch, since the page may close between any two of them.
            if (!self)
                co_return;
            // Codes are added and not replaced, so one fetched earlier stays on the page in later
            // passes.
            self->codes_.emplace_back(Code::fromJson(code), invite.name);
        }
        if (!self)
            co_return;
        // Replaced only when every code has been fetched. If a call fails before that, the old
        // asks remain, and the rebuild in the handler shows the error with the codes received so
        // far.
        asks_ = waiting;
        rebuild();
    } catch (const CallFailed &error) {
        if (!self)
            co_return;
        self->error_ = QString::fromStdString(error.message());
        self->rebuild();
    }
}

// The person's id is taken by value because the coroutine still needs it after the caller has
// returned.
QCoro::Task<void> BrowserInvitePage::ask(QString person)
{
    QPointer<BrowserInvitePage> self(this);
    const std::shared_ptr<ShellLink> link = link_;
    // The rebuild below disables the selector and removes the previous error before the command is
    // sent.
    busy_ = true;
    error_.reset();
    rebuild();
    // Holds an unexpected exception until busy_ has been cleared; rethrown at once, it would leave
    // the selector disabled.
    std::exception_ptr other;
    try {
        auto inviting = link->command(QStringLiteral("browser.invite"), Json{{"person", person.toStdString()}});
        co_await inviting;
        if (self) {
            // Lets the new invite show without waiting for a topic notice. If a pass is already
            // running, this only asks for another one.
            auto refreshing = self->refresh();
            co_await refreshing;
        }
    } catch (const CallFailed &error) {
        if (self)
            self->error_ = QString::fromStdString(error.message());
    } catch (...) {
        other = std::current_exception();
    }
    if (self) {
        self->busy_ = false;
        self->rebuild();
    }
    if (other)
        std::rethrow_exception(other);
}

// Draws the page from busy_, error_, codes_ and asks_, so code that changes one of them has to
// call this for it to show.
void BrowserInvitePage::rebuild()
{
    // A refresh can finish before the people have been read, when there is no selector yet.
    if (person_)
        person_->setEnabled(!busy_);
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setAccessibleName(errorLabel_->text());
    errorLabel_->setVisible(error_.has_value());

    phone::clearLayout(codesColumn_);
    for (const auto &[code, name] : codes_) {
        codesColumn_->addWidget(phone::styledText(name, "codePerson", phone::titleStyle));
        codesColumn_->addWidget(new CodeCard(code, true));
    }

    phone::clearLayout(asksColumn_);
    for (const Invite &invite : asks_) {
        // Approved invites never get here, as refreshOnce turns them into codes; whatever is not
        // pending is shown as not approved.
        const bool pending = invite.status == QStringLiteral("pending");
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("inviteAsk"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);
        line->addWidget(new Glyph(pending ? hourglassIcon : blockedIcon, 20,
                                  [](const AppTheme &theme) { return theme.scheme.onSurfaceVariant; }));
        auto *lines = column(2);
        lines->addWidget(phone::styledText(invite.name, "askPerson", phone::bodyStyle));
        lines->addWidget(phone::styledText(pending ? texts().waiting : texts().notApproved, "askStatus", phone::smallStyle));
        line->addLayout(lines, 1);
        asksColumn_->addWidget(row);
    }
}

} // namespace kuvra
