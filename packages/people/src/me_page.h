#pragma once

#include "person.h"

#include <QWidget>

#include <optional>

namespace kuvra::people {

// What the Me page shows: the user's record when the Head has one, and their phones.
struct MyRecord {
    Branches branches;
    std::optional<Person> person;
    QList<Phone> phones;
};

// "people.me". A missing or malformed "person" means no record yet; "phones" and "branches" are
// required.
QCoro::Task<MyRecord> readMyRecord(std::shared_ptr<PeopleBackend> backend);

// The user's own record and phones, this device's phone marked; read-only, reloaded on every
// "people" notice. Reads its backend from peopleBackendProvider.
class MePage final : public QWidget {
    Q_OBJECT
public:
    explicit MePage(QString deviceId, QWidget *parent = nullptr);

private:
    QWidget *build(const MyRecord &record);

    QString deviceId_;
};

} // namespace kuvra::people
