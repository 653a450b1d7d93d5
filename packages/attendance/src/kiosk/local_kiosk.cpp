/*
 * Keeps the kiosk's side of attendance: it lists who may punch, tells each person's last punch of
 * the day, and records new punches. A punch passes through fixed steps: the lockout check, the
 * PIN, the clearing of earlier failures, the optional sign-in gate and at last the write through
 * the replica. Wrong PINs are counted per person in a lockout table that this code creates, so the
 * count outlasts the kiosk object. Roster and punches are read straight from the same SQLite
 * database.
 */
#include "local_kiosk.h"

#include "sync/clock.h"
#include "sync/random_source.h"
#include "sync/replica.h"
#include "sync/sqlite_database.h"
#include "sync/uuid.h"

#include <QDateTime>

namespace kuvra {
namespace {

// What a punch uses, copied into its frame so that it never reaches back into the kiosk after
// waiting.
struct PunchParts {
    Replica *replica;
    SqliteDatabase *database;
    const Clock *clock;
    PinHasher hasher;
};

Moment now(const Clock &clock) { return momentFromMs(clock.nowMs()); }

// Returns the end of a lock that is still running, or nothing when there is no row, no lock time
// or the time has come. An expired lock is not removed here; the comparison alone ends it, and the
// next right or wrong PIN overwrites or deletes the row.
std::optional<Moment> lockedUntil(SqliteDatabase &database, const Clock &clock, const QString &personId)
{
    SqliteStatement lockout(database.handle(), "SELECT locked_until FROM attendance_kiosk_lockouts WHERE person_id = ?");
    lockout.bindText(1, personId);
    if (!lockout.step() || lockout.isNull(0))
        return std::nullopt;
    const Moment until = parseMoment(lockout.textAt(0));
    if (until > now(clock))
        return until;
    return std::nullopt;
}

// Counts one more wrong PIN and starts the lock when the limit is reached. If the limit were 5 and
// 4 failures were stored, 4 + 1 reaches it, so the row gets a lock time and a count of 0, which
// gives the person a full set of tries after the lock. Below the limit the new count is stored and
// an old lock time is cleared.
void recordFailure(SqliteDatabase &database, const Clock &clock, const QString &personId)
{
    std::int64_t count = 0;
    {
        SqliteStatement failed(database.handle(), "SELECT failed_count FROM attendance_kiosk_lockouts WHERE person_id = ?");
        failed.bindText(1, personId);
        if (failed.step())
            count = failed.intAt(0);
    }
    SqliteStatement store(database.handle(),
                          "INSERT INTO attendance_kiosk_lockouts (person_id, failed_count, locked_until) VALUES (?, ?, ?) "
                          "ON CONFLICT (person_id) DO UPDATE SET failed_count = excluded.failed_count, "
                          "locked_until = excluded.locked_until");
    store.bindText(1, personId);
    if (count + 1 >= LocalKiosk::wrongPinsBeforeLock)
        store.bindInt(2, 0).bindText(3, writeMoment(now(clock) + LocalKiosk::lockLength));
    else
        store.bindInt(2, count + 1).bindNull(3);
    store.run();
}

// Reads the hash afresh instead of trusting the roster the page showed. Someone who has since
// become inactive, moved to another branch or lost the PIN yields nothing, and punchWith then
// treats the try as a wrong PIN.
std::optional<QString> pinHashOf(SqliteDatabase &database, const KioskPerson &person)
{
    SqliteStatement hash(database.handle(),
                         "SELECT pin_hash FROM attendance_kiosk_roster WHERE person_id = ? AND branch_id = ? AND active = 1");
    hash.bindText(1, person.personId).bindText(2, person.branchId);
    if (!hash.step() || hash.isNull(0))
        return std::nullopt;
    return hash.textAt(0);
}

QCoro::Task<Moment> punchWith(PunchParts parts, KioskPerson person, QString kind, QString pin, LocalKiosk::Gate gate)
{
    // Checked before the PIN, so a wrong kind from the caller never counts as a failed try.
    if (kind != u"in" && kind != u"out")
        throw ArgumentError("In or out", "kind", kind.toStdString());
    SqliteDatabase &database = *parts.database;
    // A locked person is turned away before the PIN is verified, so tries during the lock neither
    // add to the count nor extend the lock.
    if (const std::optional<Moment> until = lockedUntil(database, *parts.clock, person.personId))
        throw KioskPinLocked(*until);

    bool matches = false;
    if (const std::optional<QString> hash = pinHashOf(database, person)) {
        QCoro::Task<bool> verifying = parts.hasher.verify(pin, *hash);
        matches = co_await std::move(verifying);
    }
    if (!matches) {
        recordFailure(database, *parts.clock, person.personId);
        // The failure just recorded may have started the lock. Reading it again lets the try that
        // reaches the limit report the lock and its end, rather than just a wrong PIN.
        if (const std::optional<Moment> until = lockedUntil(database, *parts.clock, person.personId))
            throw KioskPinLocked(*until);
        throw WrongKioskPin("The PIN does not match");
    }

    {
        // Runs before the gate, so a right PIN resets the count even when the gate then declines.
        SqliteStatement forget(database.handle(), "DELETE FROM attendance_kiosk_lockouts WHERE person_id = ?");
        forget.bindText(1, person.personId).run();
    }
    // The punch bears the time of the right PIN, however long the gate takes.
    const Moment at = now(*parts.clock);
    // An empty gate is skipped. A gate that answers false ends the punch before anything is
    // written.
    if (gate) {
        QCoro::Task<bool> asking = gate();
        if (!co_await std::move(asking))
            throw KioskSignInDeclined("The sign-in gate declined");
    }
    Replica &replica = *parts.replica;
    LocalWrite write{QStringLiteral("attendance_kiosk_punches"),
                     uuidV7(*parts.clock, RandomSource::secure()),
                     ChangeOp::insert,
                     {{"person_id", person.personId},
                      {"kind", kind},
                      {"at", writeMoment(at)},
                      {"device_id", replica.deviceId()}}};
    QCoro::Task<ChangeBatch> writing = replica.write(SyncScope::kiosk(person.branchId), {std::move(write)});
    co_await std::move(writing);
    co_return at;
}

} // namespace

KioskPinLocked::KioskPinLocked(Moment until)
    : KuvraError("KioskPinLocked", "Locked until " + writeMoment(until).toStdString()), until_(until)
{
}

LocalKiosk::LocalKiosk(QString branchId, SqliteDatabase &database, Replica &replica)
    : LocalKiosk(std::move(branchId), database, replica, Clock::system())
{
}

// The database, replica and clock are kept as plain pointers and not owned, so they must outlive
// the kiosk and any punch still waiting. The database must already hold attendance_kiosk_roster,
// because forgetLockouts queries it here.
LocalKiosk::LocalKiosk(QString branchId, SqliteDatabase &database, Replica &replica, const Clock &clock,
                       PinHasher hasher)
    : replica_(&replica), database_(&database), branchId_(std::move(branchId)), hasher_(hasher), clock_(&clock)
{
    database.execute("CREATE TABLE IF NOT EXISTS attendance_kiosk_lockouts "
                     "(person_id TEXT PRIMARY KEY, failed_count INTEGER NOT NULL, locked_until TEXT)");
    forgetLockouts();
}

void LocalKiosk::forgetLockouts()
{
    // The null check matters: in SQL, 'b' NOT IN ('a', NULL) is null rather than true, so a single
    // active roster row without a person would keep every lockout from being deleted.
    database_->execute("DELETE FROM attendance_kiosk_lockouts WHERE person_id NOT IN "
                       "(SELECT person_id FROM attendance_kiosk_roster WHERE active = 1 AND person_id IS NOT NULL)");
}

// Lists the branch's active people who have a PIN, by name without regard to ASCII case. A missing
// name becomes an empty string, for which the page shows "?".
std::vector<KioskPerson> LocalKiosk::roster() const
{
    SqliteStatement people(database_->handle(),
                           "SELECT person_id, branch_id, name FROM attendance_kiosk_roster "
                           "WHERE active = 1 AND pin_hash IS NOT NULL AND branch_id = ? ORDER BY name COLLATE NOCASE");
    people.bindText(1, branchId_);
    std::vector<KioskPerson> roster;
    while (people.step()) {
        // A row without a person cannot punch: there is no one to record.
        if (people.isNull(0))
            continue;
        roster.push_back(KioskPerson{people.textAt(0), people.textAt(1), people.isNull(2) ? QString() : people.textAt(2)});
    }
    return roster;
}

// Today begins at midnight in the device's time zone. At UTC+2 that is 22:00 UTC of the day
// before, so a punch at 23:00 UTC already belongs to the new day. The moments are compared as
// text, so this relies on writeMoment giving texts that sort in time order. Punches count by
// person, whatever the branch.
std::optional<QString> LocalKiosk::lastToday(const QString &personId) const
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock_->nowMs(), Qt::LocalTime).date();
    const QDateTime midnight(today, QTime(0, 0), Qt::LocalTime);
    SqliteStatement last(database_->handle(),
                         "SELECT kind FROM attendance_kiosk_punches WHERE person_id = ? AND at >= ? ORDER BY at DESC LIMIT 1");
    last.bindText(1, personId).bindText(2, writeMoment(momentFromMs(midnight.toMSecsSinceEpoch())));
    if (!last.step() || last.isNull(0))
        return std::nullopt;
    return last.textAt(0);
}

QCoro::Task<Moment> LocalKiosk::punch(KioskPerson person, QString kind, QString pin, Gate gate)
{
    // Hands copies to a free coroutine, which therefore does not use this object once it is
    // waiting.
    return punchWith(PunchParts{replica_, database_, clock_, hasher_}, std::move(person), std::move(kind), std::move(pin),
                     std::move(gate));
}

// There is no usable default, since a kiosk needs a branch, a database and a replica; reading it
// without an override throws.
const Provider<LocalKiosk> kioskProvider(QStringLiteral("kioskProvider"), [](ProviderContainer &) -> std::shared_ptr<LocalKiosk> {
    throw StateError("The host must override kioskProvider");
});

// Unlike the kiosk, this has a default, so the page can dereference what it reads even when the
// host overrides nothing.
const Provider<KioskSignInGate> kioskSignInGateProvider(QStringLiteral("kioskSignInGateProvider"),
                                                        [](ProviderContainer &) { return std::make_shared<KioskSignInGate>(); });

} // namespace kuvra
