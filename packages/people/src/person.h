#pragma once

#include "people_backend.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace kuvra::people {

// Branch ids and their names, as the Head lists them.
using Branches = QMap<QString, QString>;

// One member of the company's staff, as the Head sends it.
struct Person {
    QString id;
    QString name;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> branch;
    // "owner", "admin", "manager@" + branch id, or a role the company named.
    QStringList roles;
    bool active = true;
    std::optional<QString> joined;
    // Shown as it comes.
    std::optional<QString> left;

    // TypeError when value is not an object, has no text "id", or a field has a kind of its own.
    // Missing or null fields take their defaults; a role that is not text is taken as its JSON text.
    static Person fromJson(const nlohmann::json &value);
    // All nine keys, nulls included.
    nlohmann::json toJson() const;

    bool isOwner() const { return roles.contains(QStringLiteral("owner")); }
    bool operator==(const Person &) const = default;
};

// The company's people in the Head's order, with its branches.
struct Directory {
    Branches branches;
    QList<Person> people;
};

// One phone enrolled for a person.
struct Phone {
    QString device;
    bool revoked = false;
    QString role;

    // TypeError when value is not an object with a text "device". Only the boolean true revokes.
    static Phone fromJson(const nlohmann::json &value);
};

// A person's page: the person, their phones and the company's branches.
struct PersonRecord {
    Branches branches;
    Person person;
    QList<Phone> phones;
};

// "people.list": the whole directory. Fails when the answer has no list "people" of persons or no
// object "branches" of names.
QCoro::Task<Directory> readDirectory(std::shared_ptr<PeopleBackend> backend);

// "people.get" for the person, then the directory for the branches.
QCoro::Task<PersonRecord> readPersonRecord(std::shared_ptr<PeopleBackend> backend, QString personId);

// Branches read from the value of an answer's "branches"; TypeError unless an object of texts.
Branches branchesFromJson(const nlohmann::json &value);
// Phones read from the value of an answer's "phones"; TypeError unless a list of phones.
QList<Phone> phonesFromJson(const nlohmann::json &value);

// The labels of roles in their order, joined with " · "; a manager of a branch not in branches is
// "Manager, ?". Empty for no roles.
QString describeRoles(const QStringList &roles, const Branches &branches);

// The branch's name, or "" when there is none or it is not listed.
QString branchNameOf(const std::optional<QString> &branch, const Branches &branches);

// The people screens' wording of a refused command.
QString why(const CallFailed &failure);
// Their wording of any other failure of a call or command: a signature this computer did not
// give, an answer that could not be read, else a Head that could not be reached.
QString whyNot(std::exception_ptr failure);

} // namespace kuvra::people
