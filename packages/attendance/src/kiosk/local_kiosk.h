#pragma once

#include "attendance/records/moment.h"

#include "core/providers/provider.h"
#include "sync/errors.h"
#include "sync/pin_hasher.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kuvra {

class Clock;
class Replica;
class SqliteDatabase;

// One person of the kiosk roster.
struct KioskPerson {
    QString personId;
    QString branchId;
    QString name;

    bool operator==(const KioskPerson &other) const = default;
};

// The PIN did not match.
KUVRA_DECLARE_ERROR(WrongKioskPin)
// The sign-in gate answered no.
KUVRA_DECLARE_ERROR(KioskSignInDeclined)

// Too many wrong PINs: the person may try again at until.
class KioskPinLocked : public KuvraError {
public:
    explicit KioskPinLocked(Moment until);

    Moment until() const { return until_; }

private:
    Moment until_;
};

// The till's PIN attendance kiosk over the till's own database and replica; it never calls the
// Head. It lists the branch's roster that the Head replicates here, counts wrong PINs in a table
// of its own that never leaves the till (5 in a row lock the person out for 15 minutes), and
// writes each punch as a replicated insert in the branch's kiosk scope.
//
// The database calls complete at once on the event loop; a punch waits only for the PIN check,
// the gate and the replica's write. The database, replica and clock belong to the till and must
// outlive the kiosk's punches; the kiosk itself may go while one runs.
class LocalKiosk {
public:
    // Asked after a right PIN, before anything is written; a punch goes ahead only on true.
    using Gate = std::function<QCoro::Task<bool>()>;

    static constexpr int wrongPinsBeforeLock = 5;
    static constexpr std::chrono::seconds lockLength{900};

    // Creates the lockout table when missing and forgets the lockouts of people who are no
    // longer active on the roster.
    LocalKiosk(QString branchId, SqliteDatabase &database, Replica &replica);
    LocalKiosk(QString branchId, SqliteDatabase &database, Replica &replica, const Clock &clock,
               PinHasher hasher = PinHasher::standard);

    const QString &branchId() const { return branchId_; }

    // The active people of this branch who have a PIN, by name regardless of letter case.
    std::vector<KioskPerson> roster() const;
    // The kind of the person's latest punch since local midnight, or none.
    std::optional<QString> lastToday(const QString &personId) const;

    // Records a punch of kind "in" or "out" and gives its moment. ArgumentError ("kind", "In or
    // out") for another kind, before anything is read; KioskPinLocked while the person is
    // locked out, without checking the PIN; WrongKioskPin, or KioskPinLocked for the wrong PIN
    // that starts a lock; KioskSignInDeclined when the gate says no, with nothing written. A
    // failure of the replica's write passes through with no punch written.
    QCoro::Task<Moment> punch(KioskPerson person, QString kind, QString pin, Gate gate = {});

    // Drops the lockouts of people who are not active on the roster.
    void forgetLockouts();

private:
    Replica *replica_;
    SqliteDatabase *database_;
    QString branchId_;
    PinHasher hasher_;
    const Clock *clock_;
};

// The kiosk of the page's scope; till mode overrides it with the till's own. Read before that,
// it fails with StateError "The host must override kioskProvider".
extern const Provider<LocalKiosk> kioskProvider;

// Asked before a punch with the screen that asks and the person; none (an empty function) by
// default.
using KioskSignInGate = std::function<QCoro::Task<bool>(QWidget *context, KioskPerson person)>;
extern const Provider<KioskSignInGate> kioskSignInGateProvider;

} // namespace kuvra
