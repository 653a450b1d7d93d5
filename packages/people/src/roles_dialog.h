#pragma once

#include "person.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;

namespace kuvra {
class AppField;
}

namespace kuvra::people {

// The owner's dialog for a person's roles: administrator, manager of each branch and roles the
// company names itself, sent with "people.setRoles".
class RolesDialog final : public QDialog {
    Q_OBJECT
public:
    RolesDialog(std::shared_ptr<PeopleBackend> backend, Person person, Branches branches, QWidget *parent = nullptr);

    // The roles held, in the order they came or were checked, without repeats.
    const QStringList &roles() const { return roles_; }
    // What Save sends: the checked administrator and manager roles in their order, then the
    // other roles typed, trimmed and lower-cased, each once.
    QStringList chosen() const;
    QCoro::Task<void> save();

private:
    QCheckBox *check(const QString &role, const QString &label);

    std::shared_ptr<PeopleBackend> backend_;
    Person person_;
    Branches branches_;
    QStringList roles_;
    AppField *others_;
};

RolesDialog *openRolesDialog(QWidget *context, std::shared_ptr<PeopleBackend> backend, Person person,
                             Branches branches);

} // namespace kuvra::people
