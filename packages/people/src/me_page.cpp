/*
 * Shows the user's own record and phones, loaded from the Head. The constructor sets up a fixed
 * header and a Watched view, which gets three functions: one loads through readMyRecord, one gives
 * the backend's change notices, one turns a record into widgets through build. The loading
 * functions look up the backend on each call and throw StateError when the page no longer exists.
 * build makes a whole new list from the record it is given and keeps nothing in the page.
 */
#include "me_page.h"

#include "people_frame.h"
#include "people_strings.h"

#include "ui/section/section_list.h"

#include "sync/json_read.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kuvra::people {
namespace {

using Json = nlohmann::json;

} // namespace

// Takes the backend by value: the coroutine's frame then shares ownership and keeps it alive
// during the wait.
QCoro::Task<MyRecord> readMyRecord(std::shared_ptr<PeopleBackend> backend)
{
    auto asking = backend->call(QStringLiteral("people.me"), Json::object());
    const Json answer = co_await asking;
    json::requireObject(answer, "The user's record");
    MyRecord record;
    // Phones and branches are read outside the try below, so an error in either fails the whole
    // read, unlike an error in the person.
    record.phones = phonesFromJson(json::requireField(answer, "phones"));
    record.branches = branchesFromJson(json::requireField(answer, "branches"));
    const auto person = answer.find("person");
    // Missing, null or of another type all end the same way: record.person stays empty and the
    // page says that the user is not in the list.
    if (person != answer.end() && person->is_object()) {
        try {
            // A TypeError leaves the optional empty, since the assignment never happens; other
            // exceptions still reach the caller.
            record.person = Person::fromJson(*person);
        } catch (const TypeError &) {
            // A record the page cannot read counts as none: the phones still show.
        }
    }
    co_return record;
}

MePage::MePage(QString deviceId, QWidget *parent) : QWidget(parent), deviceId_(std::move(deviceId))
{
    const auto &strings = peopleStrings().current();
    setObjectName(QStringLiteral("mePage"));
    setWindowTitle(strings.me.me);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget;
    auto *bar = new QHBoxLayout(header);
    bar->setContentsMargins(16, 8, 8, 8);
    bar->addWidget(plainLabel(strings.me.me, "pageTitle"), 1);
    layout->addWidget(header);

    // The functions given to Watched hold this guarded pointer, which turns null when the page is
    // destroyed.
    QPointer<MePage> self(this);
    auto *watched = new Watched<MyRecord>(
        [self]() -> QCoro::Task<std::optional<MyRecord>> {
            if (!self)
                throw StateError("The Me page is gone");
            auto reading = readMyRecord(backendOf(self));
            MyRecord record = co_await reading;
            co_return record;
        },
        [self] {
            if (!self)
                throw StateError("The Me page is gone");
            return backendOf(self)->changes();
        },
        [self](QWidget *, const MyRecord &record, std::function<void()>) { return self->build(record); },
        panelTexts);
    watched->setObjectName(QStringLiteral("meWatched"));
    layout->addWidget(watched, 1);
}

QWidget *MePage::build(const MyRecord &record)
{
    const auto &strings = peopleStrings().current();
    QList<QWidget *> rows;
    if (!record.person) {
        QLabel *none = plainLabel(strings.me.notInList, "notInList");
        none->setWordWrap(true);
        none->setContentsMargins(16, 8, 16, 8);
        rows.append(none);
    } else {
        const Person &person = *record.person;
        QStringList parts{branchNameOf(person.branch, record.branches), describeRoles(person.roles, record.branches)};
        // The branch name or the roles can be empty. Dropping empty parts before joining avoids a
        // stray dot: no branch and the role "A" gives "A", not " · A".
        parts.removeAll(QString());
        // This self is the row with the user's name, not the guarded page pointer used in the
        // constructor.
        auto *self = new ListRow(person.name, parts.join(QStringLiteral(" \u00b7 ")), nullptr, icons::person);
        self->setObjectName(QStringLiteral("nameLine"));
        rows.append(self);
        // Phone number and email are optional; without a value there is no line at all rather than
        // an empty one.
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
    }
    rows.append(divider());
    rows.append(heading(strings.me.myPhones, "myPhonesHeading"));
    for (const Phone &phone : record.phones) {
        // Revoked is tested first, so this computer's own entry reads as revoked once it is, and
        // not as this phone. Any other phone that is not revoked reads as in use.
        const QString state = phone.revoked               ? QString(strings.person.revoked)
                              : phone.device == deviceId_ ? QString(strings.me.thisPhone)
                                                          : QString(strings.person.inUse);
        auto *row = new ListRow(phone.device, state, nullptr, icons::phone);
        row->setObjectName(QStringLiteral("phoneRow"));
        rows.append(row);
    }
    return scrollingList(rows);
}

} // namespace kuvra::people
