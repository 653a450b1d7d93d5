#pragma once

#include "terms/terms_document.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kuvra {

class Clock;
class Replica;
class SqliteDatabase;

// Whether a person at the till has accepted the current person document, and recording that
// they have. An acceptance counts when the Head lists it in the person's active terms_people row
// of the branch, or when a terms_till_accepted row of the branch holds it: this till's own at
// once, another till's once replicated here.
//
// The replica, database and clock belong to the caller and must outlive this object and every
// accept() it started.
class TillTerms {
public:
    using AfterAccept = std::function<void()>;

    // afterAccept runs once an acceptance is stored; the till uses it to start a sync without
    // waiting for it, so that the Head learns of the acceptance soon.
    TillTerms(Replica &replica, SqliteDatabase &database, QString branchId, AfterAccept afterAccept = {});
    TillTerms(Replica &replica, SqliteDatabase &database, QString branchId, AfterAccept afterAccept,
              const Clock &clock);

    // Synchronous reads of the till's database.
    bool needs(const QString &personId) const;
    // The person of the cashier; none when there is no such cashier or it names no person.
    std::optional<QString> personOfCashier(const QString &cashierId) const;

    // Records that the person accepted the person document, read in the given language, as one
    // replicated write in the branch's kiosk scope; then runs the after-accept action. A failed
    // write fails the task and runs nothing.
    QCoro::Task<void> accept(QString personId, TermsLanguage language);

private:
    Replica *replica_;
    SqliteDatabase *database_;
    QString branchId_;
    AfterAccept afterAccept_;
    const Clock *clock_;
};

} // namespace kuvra
