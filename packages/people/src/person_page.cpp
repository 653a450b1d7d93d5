/*
 * Shows one person and runs the actions on them. A Watched loads a PersonRecord, is given the
 * backend's changes and passes a record to build, which makes a fresh list of rows; the host's
 * extra views can be carried over by extrasFor. The buttons start revoke, enrolPhone and
 * deactivate as detached coroutines or open a dialog. The actions do not touch the rows: what they
 * changed shows with the next record. Since the page can go while something is awaited, callbacks
 * hold a QPointer to it and the commands work on copies.
 */
#include "person_page.h"

#include "enrol_phone_dialog.h"
#include "people_strings.h"
#include "person_form.h"
#include "roles_dialog.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_dialog.h"
#include "ui/section/section_list.h"

#include "sync/detach.h"
#include "sync/json_read.h"
#include "theme/material/app_theme.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kuvra::people {
namespace {

using Json = nlohmann::json;

// Asked after a wait, before opening a dialog or sending a command: a page closed meanwhile must
// do neither. The null test has to come first.
bool stillShown(const QPointer<PersonPage> &page) { return page && page->isVisible(); }

QWidget *buttonRow(QWidget *button)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(16, 4, 16, 4);
    layout->addWidget(button);
    layout->addStretch(1);
    return box;
}

} // namespace

PersonPage::PersonPage(QString personId, RowExtras rowExtras, QWidget *parent)
    : QWidget(parent), personId_(std::move(personId)), rowExtras_(std::move(rowExtras))
{
    setObjectName(QStringLiteral("personPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QPointer<PersonPage> self(this);
    auto *watched = new Watched<PersonRecord>(
        [self]() -> QCoro::Task<std::optional<PersonRecord>> {
            // Tested when the read starts; after that readPersonRecord holds its own backend and
            // id, so the page may go while it runs.
            if (!self)
                throw StateError("The person's page is gone");
            auto reading = readPersonRecord(backendOf(self), self->personId_);
            PersonRecord record = co_await reading;
            co_return record;
        },
        [self] {
            if (!self)
                throw StateError("The person's page is gone");
            return backendOf(self)->changes();
        },
        [self](QWidget *, const PersonRecord &record, std::function<void()>) { return self->build(record); },
        panelTexts);
    watched->setObjectName(QStringLiteral("personWatched"));
    layout->addWidget(watched, 1);
}

// Runs for each record and returns a new list. record is only a reference, so the handlers capture
// copies of person, branches and device, and a button acts on the person as shown when it was
// made.
QWidget *PersonPage::build(const PersonRecord &record)
{
    const auto &strings = peopleStrings().current();
    const Person &person = record.person;
    const bool canManage = backendOf(this)->canManage();
    const bool owner = person.isOwner();
    setWindowTitle(person.name);
    QPointer<PersonPage> self(this);
    QList<QWidget *> rows;

    auto *titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("personTitleBar"));
    auto *bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(16, 8, 8, 8);
    auto *name = new StyledText(person.name, [](const AppTheme &theme) { return theme.textTheme.titleLarge; });
    name->setObjectName(QStringLiteral("personName"));
    bar->addWidget(name, 1);
    auto *edit = new AppIconButton(icons::edit, [self, person] {
        if (self)
            openPersonForm(self, backendOf(self), person);
    }, AppIconButtonVariant::ghost, strings.person.edit);
    edit->setObjectName(QStringLiteral("editPerson"));
    bar->addWidget(edit);
    rows.append(titleBar);

    if (!person.active) {
        auto *left = new ListRow(strings.person.leftOn + person.left.value_or(QString()), QString(), nullptr, icons::logout);
        left->setObjectName(QStringLiteral("leftLine"));
        rows.append(left);
    }
    const QString branch = branchNameOf(person.branch, record.branches);
    // Asks contains rather than testing branch for "": a listed branch with an empty name keeps
    // its own line, while no branch and an unlisted id both get the noBranch text.
    auto *branchLine = new ListRow(person.branch && record.branches.contains(*person.branch) ? branch
                                                                                              : QString(strings.person.noBranch),
                                   QString(), nullptr, icons::store);
    branchLine->setObjectName(QStringLiteral("branchLine"));
    rows.append(branchLine);
    if (person.phone) {
        auto *line = new ListRow(*person.phone, QString(), nullptr, icons::call);
        line->setObjectName(QStringLiteral("phoneNumberLine"));
        rows.append(line);
    }
    if (person.email) {
        auto *line = new ListRow(*person.email, QString(), nullptr, icons::mail);
        line->setObjectName(QStringLiteral("emailLine"));
        rows.append(line);
    }

    rows.append(divider());
    AppButton *change = nullptr;
    // Stays null, and the row without a button, for an owner, for someone who left, and where the
    // backend's canManage is false.
    if (canManage && !owner && person.active) {
        const Branches branches = record.branches;
        change = new AppButton(strings.person.change, [self, person, branches] {
            if (self)
                openRolesDialog(self, backendOf(self), person, branches);
        }, AppButtonVariant::ghost, AppButtonSize::small);
        change->setObjectName(QStringLiteral("changeRoles"));
    }
    const QString roles = describeRoles(person.roles, record.branches);
    // An empty list of roles is shown as a staff member, not as an empty line.
    auto *rolesLine = new ListRow(strings.person.roles, roles.isEmpty() ? QString(strings.person.staffMember) : roles,
                                  change, icons::badge);
    rolesLine->setObjectName(QStringLiteral("rolesLine"));
    rows.append(rolesLine);
    if (!canManage) {
        QLabel *note = plainLabel(strings.person.ownerNote, "ownerNote");
        note->setWordWrap(true);
        note->setContentsMargins(16, 0, 16, 8);
        QFont small = note->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        note->setFont(small);
        rows.append(note);
    }

    for (QWidget *view : extrasFor(person))
        rows.append(view);

    rows.append(divider());
    rows.append(heading(strings.person.phones, "phonesHeading"));
    if (record.phones.isEmpty()) {
        QLabel *none = plainLabel(strings.person.noPhones, "noPhones");
        none->setContentsMargins(16, 4, 16, 8);
        rows.append(none);
    }
    for (const Phone &phone : record.phones) {
        AppButton *revoke = nullptr;
        // Only a phone in use with the role "member" gets a button; one whose role was missing
        // reads as "" and so gets none.
        if (!phone.revoked && phone.role == QLatin1String("member")) {
            const QString device = phone.device;
            revoke = new AppButton(strings.person.revoke, [self, device] {
                if (self)
                    detach(self->revoke(device), "Revoking a phone");
            }, AppButtonVariant::ghost, AppButtonSize::small);
            revoke->setObjectName(QStringLiteral("revokePhone"));
        }
        auto *row = new ListRow(phone.device, phone.revoked ? strings.person.revoked : strings.person.inUse, revoke,
                                icons::phone);
        row->setObjectName(QStringLiteral("phoneRow"));
        rows.append(row);
    }

    // An owner or someone who left gets neither button. Unlike the roles button, these do not
    // depend on canManage.
    if (person.active && !owner) {
        auto *enrol = new AppButton(strings.person.enrolPhone, [self, person] {
            if (self)
                detach(self->enrolPhone(person), "Enrolling a phone");
        }, AppButtonVariant::secondary);
        enrol->setObjectName(QStringLiteral("enrolPhone"));
        enrol->setIcon(icons::qrCode);
        rows.append(buttonRow(enrol));
        rows.append(divider());
        auto *off = new AppButton(strings.person.deactivate, [self, person] {
            if (self)
                detach(self->deactivate(person), "Deactivating a person");
        }, AppButtonVariant::ghost);
        off->setObjectName(QStringLiteral("deactivate"));
        off->setIcon(icons::personOff);
        rows.append(buttonRow(off));
    }
    return scrollingList(rows, 16);
}

// Returns the views for this person, reusing those of the last build when it can. Reuse needs an
// equal Person, compared field by field, so a changed e-mail alone makes new views; and each view
// must be alive, so one deleted view renews the whole set. On the first call extrasPerson_ is
// empty, which also leads to new views.
QList<QWidget *> PersonPage::extrasFor(const Person &person)
{
    // The host's views keep their state (and what they loaded) across reloads that leave the
    // person as it was; they move from the old list into the new one.
    const bool kept = extrasPerson_ && *extrasPerson_ == person
                      && std::all_of(extras_.cbegin(), extras_.cend(), [](const QPointer<QWidget> &view) { return !view.isNull(); });
    if (!kept) {
        // deleteLater, not delete: a view may be in the middle of handling an event, and may still
        // sit in the list on screen.
        for (const QPointer<QWidget> &view : std::as_const(extras_))
            if (view)
                view->deleteLater();
        extras_.clear();
        // An empty function and a null result are both skipped, so extras_ can be shorter than
        // rowExtras_.
        for (const RowExtra &extra : rowExtras_)
            if (QWidget *view = extra ? extra(this, person) : nullptr)
                extras_.append(view);
        // Remembered even when there are no views, so an unchanged person does not run the extras
        // again.
        extrasPerson_ = person;
    }
    QList<QWidget *> views;
    for (const QPointer<QWidget> &view : std::as_const(extras_))
        views.append(view.data());
    return views;
}

// device comes by value because the button that passed it can be replaced by a reload while the
// command runs. The guard's result is not needed: nothing follows the command.
QCoro::Task<void> PersonPage::revoke(QString device)
{
    const auto backend = backendOf(this);
    auto guarded = peopleGuard(this, [backend, device]() -> QCoro::Task<void> {
        auto sending = backend->command(QStringLiteral("people.revokePhone"), Json{{"device", device.toStdString()}});
        co_await sending;
    });
    co_await guarded;
}

QCoro::Task<void> PersonPage::enrolPhone(Person person)
{
    QPointer<PersonPage> self(this);
    const auto backend = backendOf(this);
    const std::string id = person.id.toStdString();
    // The code is a credential: it goes from the answer to the dialog and nowhere else.
    auto code = std::make_shared<QString>();
    // The guarded command returns nothing, so its answer leaves through code, which the lambda and
    // this coroutine share; whichever ends last frees it.
    auto guarded = peopleGuard(this, [backend, id, code]() -> QCoro::Task<void> {
        auto sending = backend->command(QStringLiteral("people.enrolPhone"), Json{{"id", id}});
        const Json answer = co_await sending;
        json::requireObject(answer, "The enrolment");
        *code = QString::fromStdString(json::requireString(answer, "code"));
    });
    const bool done = co_await guarded;
    // code is sure to be filled only when the guard reports success; after a refusal, or with the
    // page closed, no dialog opens.
    if (!done || !stillShown(self))
        co_return;
    // Left for the dialog to call when it wants a short code. It does not pass the guard here, so
    // a failure goes to whoever awaits it.
    EnrolPhoneDialog::ShortCodeRequest askShort = [backend, id]() -> QCoro::Task<Json> {
        auto asking = backend->command(QStringLiteral("people.joinCode"), Json{{"id", id}});
        Json answer = co_await asking;
        co_return answer;
    };
    openEnrolPhoneDialog(self, person.name, *code, std::move(askShort));
}

QCoro::Task<void> PersonPage::deactivate(Person person)
{
    QPointer<PersonPage> self(this);
    const auto &strings = peopleStrings().current().person;
    auto asking = showAppDialog(this, QString(strings.deactivateQuestion).arg(person.name), strings.deactivateText,
                                strings.deactivate, peopleStrings().current().cancel);
    const bool yes = co_await asking;
    if (!yes || !stillShown(self))
        co_return;
    // Taken from self, since the question can outlast the page and only the check above shows that
    // the page is still there.
    const auto backend = backendOf(self);
    const std::string id = person.id.toStdString();
    auto guarded = peopleGuard(self, [backend, id]() -> QCoro::Task<void> {
        auto sending = backend->command(QStringLiteral("people.deactivate"), Json{{"id", id}});
        co_await sending;
    });
    co_await guarded;
}

} // namespace kuvra::people
