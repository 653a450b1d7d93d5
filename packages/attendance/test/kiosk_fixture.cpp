/*
 * Builds the state the kiosk tests start from: a till whose replica has received six roster rows
 * in one batch from the branch Head. The constructor fills the roster before any kiosk exists, and
 * openKiosk() then makes kiosks over the till's database, its replica and the manual clock.
 * attempt() turns the outcome of a punch into a string, while lockout() reads the failure count
 * from the database. setRoster() sends later changes by the same route as the first batch.
 */
#include "kiosk_fixture.h"

#include "support/run_task.h"

namespace kuvra::testing {
namespace {

QString cheapHash(const char *pin) { return runTask(PinHasher(8, 1).hash(QString::fromLatin1(pin))); }

} // namespace

KioskFixture::KioskFixture()
{
    // name and hash are SyncValue so that a row can carry std::monostate for a missing name or
    // PIN.
    const auto row = [](const char *person, const char *branch, SyncValue name, SyncValue hash, bool active) {
        return SyncColumns{{"person_id", QString::fromLatin1(person)},
                           {"branch_id", QString::fromLatin1(branch)},
                           {"name", std::move(name)},
                           {"pin_hash", std::move(hash)},
                           {"active", active}};
    };
    // The row of p-eka names b2 though it travels in b1's scope, so a kiosk opened for b2 finds a
    // person in this same database.
    const ChangeBatch roster = head.next(
        kioskScope, {
                        {"attendance_kiosk_roster", "r-bob", ChangeOp::update, row("p-bob", "b1", QStringLiteral("Bob"), cheapHash("5678"), true)},
                        {"attendance_kiosk_roster", "r-alice", ChangeOp::update, row("p-alice", "b1", QStringLiteral("alice"), cheapHash("1234"), true)},
                        {"attendance_kiosk_roster", "r-cici", ChangeOp::update, row("p-cici", "b1", QStringLiteral("Cici"), std::monostate(), true)},
                        {"attendance_kiosk_roster", "r-dedi", ChangeOp::update, row("p-dedi", "b1", QStringLiteral("Dedi"), cheapHash("1111"), false)},
                        {"attendance_kiosk_roster", "r-eka", ChangeOp::update, row("p-eka", "b2", QStringLiteral("Eka"), cheapHash("2468"), true)},
                        {"attendance_kiosk_roster", "r-anon", ChangeOp::update, row("p-anon", "b1", std::monostate(), cheapHash("1357"), true)},
                    });
    // googletest's ASSERT macros cannot be used in a constructor, so a failure here is recorded
    // and the test goes on.
    EXPECT_EQ(runTask(till.replica().receive(roster)), ReceiveResult::applied);
}

std::unique_ptr<LocalKiosk> KioskFixture::openKiosk(const QString &branch)
{
    return std::make_unique<LocalKiosk>(branch, till.database(), till.replica(), clock, PinHasher(8, 1));
}

KioskPerson KioskFixture::person(const char *id, const char *branch) const
{
    // The id is given twice, so the last field holds p-alice and not the roster's alice.
    return KioskPerson{QString::fromLatin1(id), QString::fromLatin1(branch), QString::fromLatin1(id)};
}

std::string KioskFixture::attempt(LocalKiosk &kiosk, const char *personId, const char *pin, LocalKiosk::Gate gate)
{
    try {
        // The punch is a clock-in whatever the person's state. Only a KuvraError becomes text;
        // other exceptions reach the test.
        const Moment at = runTask(kiosk.punch(person(personId), "in", pin, std::move(gate)));
        return "punched at " + writeMoment(at).toStdString();
    } catch (const KuvraError &error) {
        return error.what();
    }
}

std::vector<std::string> KioskFixture::lockout(const char *personId) const
{
    // Gives an empty vector while the person has no lockout row.
    return till.query(std::string("SELECT failed_count, locked_until FROM attendance_kiosk_lockouts WHERE person_id = '")
                      + personId + "'");
}

void KioskFixture::setRoster(const char *rowId, SyncColumns columns)
{
    EXPECT_EQ(runTask(till.replica().receive(
                  head.next(kioskScope, {{"attendance_kiosk_roster", rowId, ChangeOp::update, std::move(columns)}}))),
              ReceiveResult::applied);
}

} // namespace kuvra::testing
