// The till's tables as the replica carries them: who may write what, insert-only rows, columns
// that only the replica's row store keeps, and the lockouts that never leave the till.
#include "till/test_till.h"

#include "sync/errors.h"

#include "support/manual_clock.h"
#include "support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::BatchAuthor;
using testing::ManualClock;
using testing::runTask;
using testing::TestCompany;
using testing::TestTill;

LocalWrite insert(const char *table, const QString &id, SyncColumns columns)
{
    return LocalWrite{table, id, ChangeOp::insert, std::move(columns)};
}

LocalWrite update(const char *table, const QString &id, SyncColumns columns)
{
    return LocalWrite{table, id, ChangeOp::update, std::move(columns)};
}

std::vector<std::string> lines(std::initializer_list<const char *> texts) { return {texts.begin(), texts.end()}; }

// Sets up one till, staff-b1, that receives batches from two other authors: a second till of the
// branch, pos-0000b2, and the branch's Head. Outcomes are turned into text so that accepted and
// refused cases can sit in one table.
class TillReplicationTest : public ::testing::Test {
protected:
    // "applied", "duplicate", or the refusal's what().
    std::string receive(const ChangeBatch &batch)
    {
        // A refusal leaves runTask as an exception; catching it here lets a test compare the exact
        // message. Anything that is not a KuvraError still escapes and fails the test.
        try {
            return runTask(till.replica().receive(batch)) == ReceiveResult::applied ? "applied" : "duplicate";
        } catch (const KuvraError &error) {
            return error.what();
        }
    }

    // Takes the till's own write path, where a refusal reads "SyncViolation" or "ArgumentError",
    // while receive reports "BatchRejected".
    std::string write(const SyncScope &scope, std::vector<LocalWrite> writes)
    {
        try {
            runTask(till.replica().write(scope, std::move(writes)));
            return "written";
        } catch (const KuvraError &error) {
            return error.what();
        }
    }

    // Searches the stored batch text for the table name inside double quotes, so a longer name
    // that merely contains it does not match. Each hit comes back as scope|author|first sequence
    // number.
    std::vector<std::string> batchesHolding(const char *table)
    {
        return till.query(std::string("SELECT scope, author, seq_from FROM _sync_batches WHERE batch LIKE '%\"")
                          + table + "\"%'");
    }

    const TestCompany company;
    ManualClock clock;
    QTemporaryDir dir;
    TestTill till{company, clock, dir.filePath("till.db")};
    BatchAuthor otherTill{testing::otherTillOf(company), clock};
    BatchAuthor branchHead{company.branchHead, clock};
    const SyncScope branch = SyncScope::branch("b1");
    const SyncScope kiosk = SyncScope::kiosk("b1");
};

TEST_F(TillReplicationTest, ATillMayWriteOnlyItsOwnRowsAndNoneOfTheHeadsTables)
{
    // Whether a staff device owns a row is read from the row's id. For pos_terminals the whole id
    // is the device id; for cashier links and acceptances it is the part before the colon. The id
    // "pos-0000b2x:c1" starts with "pos-0000b2", but its owner part is "pos-0000b2x", so a bare
    // prefix comparison would wrongly let it through. Punches have no owner rule, so "pn1" is
    // accepted.
    const QString name = QStringLiteral("Ani");
    const struct {
        const char *name;
        SyncScope scope;
        LocalWrite write;
        const char *outcome;
    } cases[] = {
        {"a cashier", kiosk, update("pos_cashiers", "c1", {{"name", name}}),
         "BatchRejected: staff pos-0000b2 may not write pos_cashiers c1"},
        {"a roster entry", kiosk, update("attendance_kiosk_roster", "r1", {{"name", name}}),
         "BatchRejected: staff pos-0000b2 may not write attendance_kiosk_roster r1"},
        {"a person's accepted terms", kiosk, update("terms_people", "b1:p1", {{"versions", QStringLiteral("[]")}}),
         "BatchRejected: staff pos-0000b2 may not write terms_people b1:p1"},
        {"another till's cashier link", branch, update("pos_terminal_cashiers", "staff-b1:c1", {}),
         "BatchRejected: staff pos-0000b2 may not write pos_terminal_cashiers staff-b1:c1"},
        {"a link whose id only starts like its own", branch, update("pos_terminal_cashiers", "pos-0000b2x:c1", {}),
         "BatchRejected: staff pos-0000b2 may not write pos_terminal_cashiers pos-0000b2x:c1"},
        {"another till's terminal", branch, update("pos_terminals", "staff-b1", {{"name", name}}),
         "BatchRejected: staff pos-0000b2 may not write pos_terminals staff-b1"},
        {"another till's acceptance", kiosk, insert("terms_till_accepted", "staff-b1:0190", {}),
         "BatchRejected: staff pos-0000b2 may not write terms_till_accepted staff-b1:0190"},
        {"its own cashier link", branch, update("pos_terminal_cashiers", "pos-0000b2:c1", {{"cashier_id", QStringLiteral("c1")}}),
         "applied"},
        {"its own terminal", branch, update("pos_terminals", "pos-0000b2", {{"name", name}}), "applied"},
        {"its own acceptance", kiosk, insert("terms_till_accepted", "pos-0000b2:0190", {}), "applied"},
        {"a punch", kiosk, insert("attendance_kiosk_punches", "pn1", {{"kind", QStringLiteral("in")}}), "applied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted batches are built with next and refused ones with peek, because a refused batch
        // must not use up the author's place in the sequence; the following batch would otherwise
        // leave a gap.
        const bool taken = std::string(c.outcome) == "applied";
        EXPECT_EQ(receive(taken ? otherTill.next(c.scope, {c.write}) : otherTill.peek(c.scope, {c.write})), c.outcome);
    }
    // Only the accepted link has reached the local table, so the two refused ones left nothing
    // behind.
    EXPECT_EQ(till.query("SELECT id FROM pos_terminal_cashiers"), lines({"pos-0000b2:c1"}));
    EXPECT_EQ(till.query("SELECT count(*) FROM pos_cashiers"), lines({"0"}));
}

TEST_F(TillReplicationTest, TheHeadWritesItsTables)
{
    // One batch carries rows for two tables that refused a staff author in the test above; here
    // the author is the Head, so both are taken together.
    EXPECT_EQ(receive(branchHead.next(kiosk, {update("pos_cashiers", "c1", {{"name", QStringLiteral("Ani")},
                                                                             {"person_id", QStringLiteral("p1")},
                                                                             {"is_active", true}}),
                                              update("terms_people", "b1:p1", {{"versions", QStringLiteral("[\"draft-1\"]")}})})),
              "applied");
    // The boolean true is stored as the integer 1, and the query helper joins a row's columns with
    // "|".
    EXPECT_EQ(till.query("SELECT id, name, person_id, is_active FROM pos_cashiers"), lines({"c1|Ani|p1|1"}));
    EXPECT_EQ(till.query("SELECT id, versions FROM terms_people"), lines({"b1:p1|[\"draft-1\"]"}));
}

// Sends an insert, a second insert of the same id and an update through both routes, local write
// and received batch, for every event and ledger table of the manifest.
TEST_F(TillReplicationTest, AnInsertOnlyRowKeepsItsFirstInsertAndRefusesAnUpdate)
{
    // Rows this till writes, and rows another till of the branch sends.
    const struct {
        const char *table;
        SyncScope scope;
        // The word that the refusal message quotes in brackets; it has to match the table's merge
        // kind.
        const char *kind;
        // For terms_till_accepted both ids begin with the writing device's id, since a till may
        // only write its own rows there; the other tables use plain ids.
        const char *ownId;
        const char *otherId;
    } tables[] = {
        {"pos_sales", branch, "event", "0190a8c2-0000-7000-8000-000000000001", "0190a8c2-0000-7000-8000-0000000000b2"},
        {"pos_sale_lines", branch, "event", "0190a8c2-0000-7000-8000-000000000001-1",
         "0190a8c2-0000-7000-8000-0000000000b2-1"},
        {"catalog_stock_movements", branch, "ledger", "0190a8c2-0000-7000-8000-000000000001-1",
         "0190a8c2-0000-7000-8000-0000000000b2-1"},
        {"attendance_kiosk_punches", kiosk, "event", "0190a8c2-0000-7000-8000-000000000009",
         "0190a8c2-0000-7000-8000-0000000000b9"},
        {"terms_till_accepted", kiosk, "event", "staff-b1:0190a8c2-0000-7000-8000-000000000007",
         "pos-0000b2:0190a8c2-0000-7000-8000-000000000007"},
    };
    // device_id stands for any column: the local tables that lack it leave it to the row store.
    const SyncColumns first{{"device_id", QStringLiteral("first")}};
    const SyncColumns second{{"device_id", QStringLiteral("second")}};
    for (const auto &t : tables) {
        SCOPED_TRACE(t.table);
        // Both routes end in this same sentence and differ only in the prefix before it.
        const std::string violation = std::string(t.table) + " is insert-only (" + t.kind + "); got update on ";

        const QString own = QString::fromLatin1(t.ownId);
        EXPECT_EQ(write(t.scope, {insert(t.table, own, first)}), "written");
        // Repeating an insert is not an error, so a row that arrives twice does no harm, but the
        // read below must still give the first value.
        EXPECT_EQ(write(t.scope, {insert(t.table, own, second)}), "written");
        EXPECT_EQ(runTask(till.replica().read(t.table, own)), first);
        // Unlike the repeated insert, an update is refused outright, and locally that happens
        // before anything is queued for sending.
        EXPECT_EQ(write(t.scope, {update(t.table, own, second)}), "SyncViolation: " + violation + t.ownId);

        const QString other = QString::fromLatin1(t.otherId);
        EXPECT_EQ(receive(otherTill.next(t.scope, {insert(t.table, other, first)})), "applied");
        // The repeated insert counts as "applied", not "duplicate": this is a new batch, even
        // though its row already exists and keeps its first value.
        EXPECT_EQ(receive(otherTill.next(t.scope, {insert(t.table, other, second)})), "applied");
        EXPECT_EQ(runTask(till.replica().read(t.table, other)), first);
        EXPECT_EQ(receive(otherTill.peek(t.scope, {update(t.table, other, second)})),
                  "BatchRejected: " + violation + t.otherId);
    }
    // This table has a device_id column of its own, so the local rows can be checked as well as
    // the row store; both still hold "first".
    EXPECT_EQ(till.query("SELECT id, device_id FROM attendance_kiosk_punches ORDER BY id"),
              lines({"0190a8c2-0000-7000-8000-000000000009|first", "0190a8c2-0000-7000-8000-0000000000b9|first"}));
}

TEST_F(TillReplicationTest, AColumnTheLocalTableLacksStaysInTheRowStore)
{
    const QString app = QStringLiteral(R"({"app":"kuvra","version":"1.4.2","platform":"linux","arch":"x86_64"})");
    // The batch names four columns, and app is the one that the local pos_terminals table does not
    // have. It must not make the batch fail.
    EXPECT_EQ(receive(branchHead.next(branch, {update("pos_terminals", "pos-0000b2",
                                                      {{"code", QStringLiteral("TRM-482")},
                                                       {"branch_id", QStringLiteral("b1")},
                                                       {"max_shifts", std::int64_t(1)},
                                                       {"app", app}})})),
              "applied");

    // Six local columns come back: id, code, name, branch_id, branch_name and max_shifts. The
    // batch gave no name or branch_name, so those are NULL, and app appears nowhere.
    EXPECT_EQ(till.query("SELECT * FROM pos_terminals"), lines({"pos-0000b2|TRM-482|NULL|b1|NULL|1"}));
    const auto row = runTask(till.replica().read("pos_terminals", "pos-0000b2"));
    ASSERT_TRUE(row);
    // Reading through the replica returns the column that the local table had no place for, with
    // its text unchanged.
    EXPECT_EQ(row->at("app"), SyncValue(app));
}

TEST_F(TillReplicationTest, PinLockoutsNeverTravel)
{
    // Goes in with plain SQL, because the replica refuses this table, as the writes below show.
    till.database().execute("INSERT INTO pos_pin_lockouts VALUES ('c1', 2, NULL)");
    // Tries all three scope levels, as the table must not belong to any of them; for the kiosk
    // scope the message reads "Not a kiosk table in the manifest".
    for (const SyncScope &scope : {SyncScope::company(), branch, kiosk}) {
        SCOPED_TRACE(scope.toString().toStdString());
        EXPECT_EQ(write(scope, {update("pos_pin_lockouts", "c1", {{"failed_count", std::int64_t(3)}})}),
                  "ArgumentError: Not a " + std::string(scopeLevelName(scope.level())) + " table in the manifest");
    }
    // Even the Head may not send a lockout row: the table is missing from the manifest, so the
    // author's role does not help.
    EXPECT_EQ(receive(branchHead.peek(kiosk, {update("pos_pin_lockouts", "c1", {{"failed_count", std::int64_t(0)}})})),
              "BatchRejected: pos_pin_lockouts is not a kiosk table");
    // An ordinary write serves as a control: it shows that batchesHolding does find a table that
    // travels, which gives the empty result for the lockouts its meaning.
    EXPECT_EQ(write(branch, {update("pos_shifts", "sh1", {{"status", QStringLiteral("open")}})}), "written");

    // The count is still 2, so neither the local attempt to set 3 nor the Head's attempt to set 0
    // had any effect.
    EXPECT_EQ(till.query("SELECT * FROM pos_pin_lockouts"), lines({"c1|2|NULL"}));
    EXPECT_EQ(batchesHolding("pos_pin_lockouts"), std::vector<std::string>{});
    // The sequence starts at 1, so the lockout write refused earlier in this same branch scope
    // took no number.
    EXPECT_EQ(batchesHolding("pos_shifts"), lines({"branch:b1|staff-b1|1"}));
    EXPECT_EQ(till.query("SELECT count(*) FROM _sync_rows WHERE tbl = 'pos_pin_lockouts'"), lines({"0"}));
}

} // namespace
} // namespace kuvra
