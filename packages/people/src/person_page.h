#pragma once

#include "people_frame.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace kuvra::people {

// One person's page: contact details, branch, roles, the host's extras and the enrolled phones,
// with the actions on them. Reloads the person and the directory on every "people" notice. Reads
// its backend from peopleBackendProvider; the dialogs it opens get the same backend.
class PersonPage final : public QWidget {
    Q_OBJECT
public:
    PersonPage(QString personId, RowExtras rowExtras = {}, QWidget *parent = nullptr);

    const QString &personId() const { return personId_; }

    // The actions of the page, as its buttons run them.
    QCoro::Task<void> revoke(QString device);
    QCoro::Task<void> enrolPhone(Person person);
    QCoro::Task<void> deactivate(Person person);

private:
    QWidget *build(const PersonRecord &record);
    QList<QWidget *> extrasFor(const Person &person);

    QString personId_;
    RowExtras rowExtras_;
    QList<QPointer<QWidget>> extras_;
    std::optional<Person> extrasPerson_;
};

} // namespace kuvra::people
