// The replica on a real encrypted database: local writes, received batches from the company's
// devices with every refusal, the system tables' notices and what a restart reads back.
#include "sync_store_fixture.h"

#include "sync/app_version.h"
#include "sync/bytes.h"
#include "sync/crypto_util.h"
#include "sync/errors.h"
#include "sync/replica.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace kuvra {
namespace {

using testing::Author;
using testing::ManualClock;
using testing::runTask;
using testing::storedState;
using testing::TestCompany;
using testing::TillFixture;

// Uses ChangeOp::update for a row that need not exist yet: the first write to a note goes through
// here and creates it.
LocalWrite upsert(const char *table, const QString &id, SyncColumns columns)
{
    return LocalWrite{table, id, ChangeOp::update, std::move(columns)};
}

// For the insert-only tables, such as punches, where an update of a row is refused.
LocalWrite insert(const char *table, const QString &id, SyncColumns columns)
{
    return LocalWrite{table, id, ChangeOp::insert, std::move(columns)};
}

LocalWrite remove(const char *table, const QString &id) { return LocalWrite{table, id, ChangeOp::remove, {}}; }

// A till that signs as staff-b1 and holds kiosk:b1 among its scopes, together with two other
// devices of its company, head-hq and head-b1, whose signed batches it receives. An Author's next
// takes the next sequence number for the scope; peek builds a batch with that number without using
// it up, which suits batches that are to be refused.
class ReplicaTest : public ::testing::Test {
protected:
    // Asked for on each call, so that a test which restarts the till does not keep using a
    // reference from before.
    Replica &replica() { return till.replica(); }

    // The outcome of receiving the batch: "applied", "duplicate" or the failure's what().
    std::string receive(ChangeBatch batch)
    {
        // Turns refusals into text that a table of cases can compare; an exception that is no
        // KuvraError still leaves here and fails the test.
        try {
            return runTask(replica().receive(std::move(batch))) == ReceiveResult::applied ? "applied" : "duplicate";
        } catch (const KuvraError &error) {
            return error.what();
        }
    }

    // Declared ahead of till and the authors, which are built from company and clock; members are
    // made in this order and destroyed in reverse.
    const TestCompany company;
    ManualClock clock;
    QTemporaryDir dir;
    TillFixture till{company, clock, dir.filePath("till.db")};
    Author hq{company.head, clock};
    Author branchHead{company.branchHead, clock};
    const SyncScope kiosk = SyncScope::kiosk("b1");
    const SyncScope branch = SyncScope::branch("b1");
};

TEST_F(ReplicaTest, WritesStartedTogetherGetConsecutiveNumbersAndAFailedOneBlocksNothing)
{
    // While the signer is held no write can finish, so all three are under way together when it is
    // released.
    till.signer().hold();
    auto first = replica().write(kiosk, {upsert("notes", "n1", {{"body", QStringLiteral("one")}})});
    // Fails between two good writes. Its scope is not held here, and as the numbers 1 and 2 below
    // show, it uses none up.
    auto failing = replica().write(SyncScope::kiosk("b2"), {upsert("notes", "n2", {{"body", QStringLiteral("x")}})});
    auto second = replica().write(kiosk, {upsert("notes", "n1", {{"pinned", true}}), remove("notes", "n3")});
    till.signer().release();

    const ChangeBatch one = runTask(std::move(first));
    try {
        runTask(std::move(failing));
        FAIL() << "a scope the till does not hold was written";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), "Not held by this replica");
        EXPECT_EQ(error.argument(), "scope");
    }
    const ChangeBatch two = runTask(std::move(second));

    EXPECT_EQ(one.seqFrom(), 1);
    EXPECT_EQ(two.seqFrom(), 2);
    EXPECT_EQ(two.seqTo(), 3);
    EXPECT_EQ(one.author(), "staff-b1");
    EXPECT_EQ(one.company(), "co-test");
    EXPECT_EQ(one.minApp(), "1.2.0");
    EXPECT_LT(one.changes()[0].hlc(), two.changes()[0].hlc());
    EXPECT_LT(two.changes()[0].hlc(), two.changes()[1].hlc());
    // The signature covers signingBytes and must verify with the staff key, whose device id is
    // also the node in the stamps.
    for (const ChangeBatch &batch : {one, two}) {
        EXPECT_EQ(batch.changes()[0].hlc().node(), "staff-b1");
        ASSERT_TRUE(batch.signature());
        EXPECT_TRUE(verifyP256(company.staff.key.publicKey(), batch.signingBytes(), *batch.signature()));
    }
    EXPECT_EQ(till.store().batchesIn(kiosk), (std::vector<ChangeBatch>{one, two}));
    // The second write set pinned alone, so body keeps its value from the first: columns are
    // merged one by one, the row is not replaced.
    EXPECT_EQ(testing::query(till.database(), "SELECT id, body, pinned FROM notes"), std::vector<std::string>{"n1|one|1"});
    EXPECT_EQ(runTask(replica().read("notes", "n1")), (SyncColumns{{"body", QStringLiteral("one")}, {"pinned", true}}));
    EXPECT_EQ(runTask(replica().read("notes", "n3")), std::nullopt); // deleted before it was ever written
    EXPECT_EQ(runTask(replica().read("notes", "n9")), std::nullopt);
}

TEST_F(ReplicaTest, RefusedWritesStoreNothingAndTakeNoNumber)
{
    const auto before = storedState(till.database());
    // In the first and last cases a good write comes before the bad one, so the state check also
    // shows that a batch is refused whole and not just from the failing row on. message is
    // compared without the class name.
    const struct {
        const char *name;
        SyncScope scope;
        std::vector<LocalWrite> writes;
        std::string message;
    } cases[] = {
        {"a branch table in a kiosk scope", kiosk,
         {upsert("notes", "n1", {{"body", QStringLiteral("x")}}), upsert("products", "p1", {{"name", QStringLiteral("x")}})},
         "Not a kiosk table in the manifest"},
        {"a table no manifest declares", kiosk, {upsert("ghosts", "g1", {})}, "Not a kiosk table in the manifest"},
        {"no writes", kiosk, {}, "A batch carries changes"},
        {"the reserved id column", kiosk, {upsert("notes", "n1", {{"id", QStringLiteral("x")}})},
         "Not a sync identifier, or the reserved row id column"},
        {"an update of an insert-only row", kiosk,
         {insert("punches", "staff-b1:1", {{"kind", QStringLiteral("in")}}), upsert("punches", "staff-b1:1", {})},
         "punches is insert-only (event); got update on staff-b1:1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            runTask(replica().write(c.scope, c.writes));
            ADD_FAILURE() << "the write was taken";
        } catch (const KuvraError &error) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_EQ(storedState(till.database()), before);
    }
    // None of the refused writes used up a number: the first good one starts at 1.
    EXPECT_EQ(runTask(replica().write(kiosk, {upsert("notes", "n1", {})})).seqFrom(), 1);
}

// One batch at a time through receive, or every batch as one run of receiveAll: the same outcome
// for each batch and the same state at the end.
class ReceivingTest : public ReplicaTest, public ::testing::WithParamInterface<bool> {
protected:
    std::vector<std::string> receiveRun(std::vector<ChangeBatch> batches)
    {
        std::vector<std::string> outcomes;
        // A Received carries either a result or the refusal as an exception pointer. Rethrowing
        // gives the same text as receive() does, so one table of outcomes serves both ways.
        for (const Replica::Received &received : runTask(replica().receiveAll(std::move(batches)))) {
            if (received.result) {
                outcomes.push_back(*received.result == ReceiveResult::applied ? "applied" : "duplicate");
                continue;
            }
            try {
                std::rethrow_exception(received.refusal);
            } catch (const KuvraError &error) {
                outcomes.push_back(error.what());
            }
        }
        return outcomes;
    }
};

TEST_P(ReceivingTest, ReceivesBatchesInOrderAndRefusesEveryBadOneWithItsReason)
{
    const bool inOneRun = GetParam();
    const auto note = [](const char *id, const char *body) { return upsert("notes", id, {{"body", QString::fromLatin1(body)}}); };
    // Numbers 1 and 2, followed by number 3 in hqSecond. Both are built now, but the steps deliver
    // number 3 first to provoke a gap.
    ChangeBatch hqFirst = hq.next(kiosk, {note("n1", "hq 1"), note("n2", "hq 2")});
    ChangeBatch hqSecond = hq.next(kiosk, {note("n1", "hq 3")});
    // The same three changes signed again as one batch, numbers 1 to 3. Once 3 is held it counts
    // as a duplicate, though this very batch was never delivered before.
    ChangeBatch hqFirstThree = hq.sign(ChangeBatch({.minApp = "1.2.0", .company = "co-test", .scope = kiosk, .author = "head-hq",
                                                   .seqFrom = 1, .changes = {hqFirst.changes()[0], hqFirst.changes()[1], hqSecond.changes()[0]}}));

    // Builds a batch by hand so that a change can carry any stamp and the batch any protocol. It
    // starts at the author's next number, so the refusal comes from what the step planted and not
    // from a gap.
    const auto withChanges = [&](Author &author, std::vector<Change> changes, std::int64_t protocol = 1) {
        return author.sign(ChangeBatch({.protocolVersion = protocol, .minApp = "1.2.0", .company = "co-test", .scope = kiosk,
                                        .author = author.id(), .seqFrom = author.lastSeq(kiosk) + 1, .changes = std::move(changes)}));
    };
    // Signs as the same head but under another company id, so the company is what sets its batch
    // apart.
    Author stranger{company.head, clock, "co-other"};
    Author owner{company.owner, clock};
    Author member{company.member, clock};
    // Otherwise a good batch; the signature is well formed but made with the branch head's key, so
    // it cannot verify against head-hq's.
    const ChangeBatch byHq = hq.peek(kiosk, {note("n1", "forged")});
    const ChangeBatch forged
        = byHq.withSignature(signP256Deterministic(company.branchHead.key.privateScalar(), byHq.signingBytes()));
    ChangeBatch unsignedBatch = ChangeBatch({.minApp = "1.2.0", .company = "co-test", .scope = kiosk, .author = "head-hq",
                                             .seqFrom = 1, .changes = hqFirst.changes()});
    // The limit is 300,000 ms ahead of the till's clock: a stamp exactly there is taken, one
    // millisecond more is refused.
    Hlc ahead(clock.nowMs() + 300'001, 0, "head-hq");
    Hlc atLimit(clock.nowMs() + 300'000, 0, "head-hq");

    // The batches are functions because the authors count as they go: next moves an author on, so
    // each batch has to be built in its turn. The order matters too, since later steps rely on
    // what earlier ones stored.
    const struct Step {
        const char *name;
        std::function<ChangeBatch()> batch;
        std::string outcome;
        bool storesSomething;
    } steps[] = {
        {"a batch that skips a number", [&] { return hqSecond; }, "BatchRejected: Expected head-hq in kiosk:b1 from 1, got 3", false},
        {"the first batch", [&] { return hqFirst; }, "applied", true},
        {"the same batch again", [&] { return hqFirst; }, "duplicate", false},
        {"a second author", [&] { return branchHead.next(kiosk, {note("b1", "branch")}); }, "applied", true},
        {"the batch that was early", [&] { return hqSecond; }, "applied", true},
        {"a batch whose last number is held", [&] { return hqFirstThree; }, "duplicate", false},
        {"another company", [&] { return stranger.peek(kiosk, {note("n1", "x")}); }, "BatchRejected: Batch from another company", false},
        {"another protocol", [&] { return withChanges(hq, {Change(hq.tick(), "notes", "n1", ChangeOp::update, {})}, 2); }, "BatchRejected: Protocol version 2", false},
        {"a newer app", [&] { return hq.peek(kiosk, {note("n1", "x")}, "1.3"); }, "AppTooOld: needs 1.3", false},
        {"a scope not held", [&] { return hq.peek(SyncScope::kiosk("b2"), {note("n1", "x")}); },
         "BatchRejected: Scope kiosk:b2 is not held here", false},
        {"an unknown device", [&] { return owner.peek(kiosk, {note("n1", "x")}); }, "BatchRejected: Unknown device owner-1", false},
        {"a forged signature", [&] { return forged; }, "BatchRejected: Bad signature from head-hq", false},
        {"no signature", [&] { return unsignedBatch; }, "BatchRejected: Bad signature from head-hq", false},
        {"a table of another level", [&] { return hq.peek(kiosk, {upsert("products", "p1", {})}); },
         "BatchRejected: products is not a kiosk table", false},
        {"a device that may not write the scope", [&] { return member.peek(kiosk, {note("n1", "x")}); },
         "BatchRejected: member member-b1 may not write kiosk:b1", false},
        {"a change stamped by another clock",
         [&] { return withChanges(hq, {Change(branchHead.tick(), "notes", "n1", ChangeOp::update, {})}); },
         "BatchRejected: Change stamped by another device's clock", false},
        {"a stamp more than 300 seconds ahead", [&] { return withChanges(hq, {Change(ahead, "notes", "n1", ChangeOp::update, {})}); },
         "BatchRejected: Timestamp from head-hq is 300001 ms ahead of this clock", false},
        {"an update of an insert-only row",
         [&] {
             // Both stamps are at the limit and pass the clock check; the second change then
             // updates the row the first inserts, and the whole batch falls, the insert included.
             // The stamps, with counters 0 and 1, still move the till's clock, so the local write
             // near the end must have counter 2 or more.
             return withChanges(hq, {Change(atLimit, "punches", "p", ChangeOp::insert, {}),
                                     Change(Hlc(atLimit.millis(), 1, "head-hq"), "punches", "p", ChangeOp::update, {})});
         },
         "BatchRejected: punches is insert-only (event); got update on p", false},
        {"a minApp of 1.2 is understood", [&] { return hq.next(kiosk, {note("n4", "x")}, "1.2"); }, "applied", true},
    };
    // In one run all batches are built first, in table order, and the outcomes must be the same as
    // one by one. The state after each step can be compared only when they go singly.
    if (inOneRun) {
        std::vector<ChangeBatch> batches;
        for (const Step &step : steps)
            batches.push_back(step.batch());
        const std::vector<std::string> outcomes = receiveRun(std::move(batches));
        ASSERT_EQ(outcomes.size(), std::size(steps));
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            EXPECT_EQ(outcomes[i], steps[i].outcome) << steps[i].name;
    } else {
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            const auto before = storedState(till.database());
            EXPECT_EQ(receive(step.batch()), step.outcome);
            // Checks both ways: an applied batch must change the store, and a duplicate or refused
            // one must leave it as it was.
            EXPECT_EQ(storedState(till.database()) != before, step.storesSomething);
        }
    }
    // Numbers 1 and 2 come from the first batch, 3 from the early one and 4 from the minApp step;
    // no refused batch moved the count.
    EXPECT_EQ(till.store().versionVector().seqOf(kiosk, "head-hq"), 4);
    EXPECT_EQ(testing::query(till.database(), "SELECT id, body FROM notes ORDER BY id"),
              (std::vector<std::string>{"b1|branch", "n1|hq 3", "n2|hq 2", "n4|x"}));
    // A refused batch may still have moved the clock; the stamp at the limit was taken.
    EXPECT_GE(runTask(replica().write(kiosk, {note("n5", "x")})).changes()[0].hlc(), Hlc(atLimit.millis(), 2, "staff-b1"));

    // 1.10 is newer than the 1.2.0 this till writes into its own batches, since 10 is greater than
    // 2 as a number; compared as text it would sort below and be let in.
    try {
        runTask(replica().receive(hq.peek(kiosk, {note("n1", "x")}, "1.10")));
        FAIL() << "a batch for app 1.10 was taken";
    } catch (const AppTooOld &error) {
        EXPECT_EQ(error.minApp(), "1.10");
    }
}

INSTANTIATE_TEST_SUITE_P(OneByOneAndInOneRun, ReceivingTest, ::testing::Bool(),
                         [](const auto &run) { return run.param ? "inOneRun" : "oneByOne"; });

TEST_F(ReceivingTest, ARevocationEarlierInARunHoldsForTheBatchesAfterIt)
{
    const auto note = [](const char *id) { return upsert("notes", id, {{"body", QStringLiteral("x")}}); };
    // The revocation honours head-b1 up to number 1 in kiosk:b1. Its note a is number 1 and
    // counts; b is number 2 and is refused, although the revocation came in the same run.
    const std::vector<std::string> outcomes = receiveRun(
        {branchHead.next(kiosk, {note("a")}),
         hq.next(SyncScope::company(), {insert("sync_revocations", "r1",
                                               {{"kind", QStringLiteral("device")}, {"device", QStringLiteral("head-b1")},
                                                {"by", QStringLiteral("head-hq")}, {"at", std::int64_t{1}},
                                                {"honoured", QStringLiteral(R"({"kiosk:b1": 1})")}, {"reason", std::monostate{}}})}),
         branchHead.peek(kiosk, {note("b")})});
    EXPECT_EQ(outcomes, (std::vector<std::string>{"applied", "applied", "BatchRejected: head-b1 is revoked"}));
    EXPECT_TRUE(replica().revocations().devices().contains("head-b1"));
}

// A write that fails inside a run (here the app table refuses the row) takes the run back; it is then
// taken a batch at a time, which keeps the batches before the failing one and throws its failure.
TEST_F(ReceivingTest, AWriteThatFailsInARunKeepsTheBatchesBeforeItAndThrows)
{
    const auto note = [](const char *id) { return upsert("notes", id, {{"body", QStringLiteral("x")}}); };
    const ChangeBatch first = hq.next(kiosk, {note("n1")});
    const ChangeBatch punch = branchHead.next(kiosk, {insert("punches", "p1", {})});
    const ChangeBatch after = hq.next(kiosk, {note("n2")});
    // The new table demands a badge that the punch lacks, so SQLite refuses the row while the
    // batch itself is valid. That is why a DatabaseError is thrown instead of one more refusal in
    // the list.
    till.database().execute("DROP TABLE punches; CREATE TABLE punches (id TEXT PRIMARY KEY, badge TEXT NOT NULL)");
    EXPECT_THROW(runTask(replica().receiveAll({first, punch, after})), DatabaseError);
    // The batch first is kept as number 1. The one called after was good too, but it comes behind
    // the failure and is not stored; 0 for head-b1 means that nothing from it is held.
    EXPECT_EQ(till.store().versionVector().seqOf(kiosk, "head-hq"), 1);
    EXPECT_EQ(till.store().versionVector().seqOf(kiosk, "head-b1"), 0);
    EXPECT_EQ(testing::query(till.database(), "SELECT id FROM notes"), (std::vector<std::string>{"n1"}));
    // Nothing of the run is left open: the next run and a local write go through.
    EXPECT_EQ(receiveRun({after}), (std::vector<std::string>{"applied"}));
    runTask(replica().write(kiosk, {note("n3")}));
    EXPECT_EQ(testing::query(till.database(), "SELECT id FROM notes ORDER BY id"), (std::vector<std::string>{"n1", "n2", "n3"}));
}

TEST_F(ReplicaTest, ARevokedDeviceIsHonouredUpToItsAgreedNumberAndNoFurther)
{
    EXPECT_EQ(receive(hq.next(SyncScope::company(),
                              {insert("sync_revocations", "r1",
                                      {{"kind", QStringLiteral("device")}, {"device", QStringLiteral("head-b1")},
                                       {"by", QStringLiteral("head-hq")}, {"at", std::int64_t{1}},
                                       {"honoured", QStringLiteral(R"({"kiosk:b1": 2})")}, {"reason", std::monostate{}}})})),
              "applied");
    EXPECT_TRUE(replica().revocations().devices().contains("head-b1"));

    const auto note = [](const char *id) { return upsert("notes", id, {{"body", QStringLiteral("x")}}); };
    // The two changes take numbers 1 and 2, exactly up to the agreed number. The next would be 3,
    // and branch:b1 has no agreed number at all, so there even number 1 is refused.
    EXPECT_EQ(receive(branchHead.next(kiosk, {note("a"), note("b")})), "applied");
    EXPECT_EQ(receive(branchHead.peek(kiosk, {note("c")})), "BatchRejected: head-b1 is revoked");
    EXPECT_EQ(receive(branchHead.peek(branch, {upsert("products", "p1", {})})), "BatchRejected: head-b1 is revoked");

    // From here on the revocation comes from the stored sync_revocations row, which must be read
    // back with its limits before any further batch is judged.
    till.restart();
    EXPECT_EQ(replica().revocations().list().size(), 1u);
    EXPECT_EQ(replica().revocations().list()[0].honoured, (std::map<QString, std::int64_t>{{"kiosk:b1", 2}}));
    EXPECT_EQ(receive(branchHead.peek(kiosk, {note("c")})), "BatchRejected: head-b1 is revoked");
}

TEST_F(ReplicaTest, NoticesFollowCommittedSystemRowsAndSurviveARestart)
{
    const QString secret3 = QString::fromLatin1(bytes::toBase64Url(QByteArray(32, '\3')));
    const QString secret2 = QString::fromLatin1(bytes::toBase64Url(QByteArray(32, '\2')));
    const SyncScope company_ = SyncScope::company();
    // hosts holds a number beside the address and is accepted all the same; a value that is no
    // list is refused further down.
    EXPECT_EQ(receive(hq.next(company_, {upsert("sync_secrets", "s3", {{"secret", secret3}, {"generation", std::int64_t{3}}, {"at", std::int64_t{5}}}),
                                         upsert("sync_moves", "m1", {{"at", std::int64_t{1'767'225'600'000}}}),
                                         upsert("sync_hq", "h1", {{"head", QStringLiteral("head-hq")},
                                                                  {"hosts", QStringLiteral(R"(["10.0.0.2:7474", 7])")},
                                                                  {"at", std::int64_t{5}}})})),
              "applied");
    // Arrives later and with a later time, but with generation 2. The issued secret stays at 3:
    // the highest generation counts, not the last to arrive.
    EXPECT_EQ(receive(hq.next(company_, {upsert("sync_secrets", "s2", {{"secret", secret2}, {"generation", std::int64_t{2}},
                                                                      {"at", std::int64_t{6}}, {"ended", std::monostate{}}})})),
              "applied");
    ASSERT_TRUE(replica().issuedSecret());
    EXPECT_EQ(replica().issuedSecret()->secret.generation(), 3);
    ASSERT_TRUE(replica().moveNotice());
    EXPECT_EQ(replica().moveNotice()->at, QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC));

    // A row that would not read is refused before it is stored, so it cannot break a later start.
    const auto before = storedState(till.database());
    // In each case peek gives a number that fits, so the row's content is what gets refused. The
    // case for s3 sends the time alone: it is read together with the columns already stored, so a
    // partial update cannot spoil a good row either.
    const struct {
        const char *name;
        LocalWrite write;
        std::string outcome;
    } malformed[] = {
        {"a secret that is not base64url", upsert("sync_secrets", "s4", {{"secret", QStringLiteral("***")}, {"generation", std::int64_t{4}}, {"at", std::int64_t{1}}}),
         "BatchRejected: sync_secrets row s4 does not read: "},
        {"a secret of 31 bytes", upsert("sync_secrets", "s4", {{"secret", QString::fromLatin1(bytes::toBase64Url(QByteArray(31, 'x')))}, {"generation", std::int64_t{4}}, {"at", std::int64_t{1}}}),
         "BatchRejected: sync_secrets row s4 does not read: A company secret is 32 bytes"},
        {"a secret without a generation", upsert("sync_secrets", "s4", {{"secret", secret3}, {"at", std::int64_t{1}}}),
         "BatchRejected: sync_secrets row s4 does not read: Column \"generation\" is not an integer"},
        {"a completed row missing its time", upsert("sync_secrets", "s3", {{"at", QStringLiteral("now")}}),
         "BatchRejected: sync_secrets row s3 does not read: Column \"at\" is not an integer"},
        {"hosts that are no list", upsert("sync_hq", "h2", {{"head", QStringLiteral("x")}, {"hosts", QStringLiteral("{}")}, {"at", std::int64_t{1}}}),
         "BatchRejected: sync_hq row h2 does not read: Column \"hosts\" is not a JSON list"},
        {"honoured that is not JSON", insert("sync_revocations", "r9", {{"kind", QStringLiteral("device")}, {"device", QStringLiteral("x")}, {"by", QStringLiteral("y")}, {"at", std::int64_t{1}}, {"honoured", QStringLiteral("{")}}),
         "BatchRejected: sync_revocations row r9 does not read: Column \"honoured\" is not JSON"},
        {"a revocation of an unknown kind", insert("sync_revocations", "r9", {{"kind", QStringLiteral("person")}, {"device", QStringLiteral("x")}, {"by", QStringLiteral("y")}, {"at", std::int64_t{1}}}),
         "BatchRejected: sync_revocations row r9 does not read: Column \"kind\" is neither device nor approval"},
    };
    for (const auto &c : malformed) {
        SCOPED_TRACE(c.name);
        const std::string outcome = receive(hq.peek(company_, {c.write}));
        // The first case gives just the start of the message, so the comparison covers as many
        // characters as the case lists.
        EXPECT_EQ(outcome.substr(0, c.outcome.size()), c.outcome);
        EXPECT_EQ(storedState(till.database()), before);
    }

    till.restart();
    ASSERT_TRUE(replica().issuedSecret());
    // Rebuilt from the stored rows: the bytes and the generation both have to match, though the
    // row with generation 2 is stored as well.
    EXPECT_EQ(replica().issuedSecret()->secret, CompanySecret(QByteArray(32, '\3'), 3));
    EXPECT_EQ(replica().moveNotice()->at.toMSecsSinceEpoch(), 1'767'225'600'000);
    EXPECT_TRUE(replica().revocations().list().empty());
}

TEST_F(ReplicaTest, ARestartRaisesTheClockToTheNewestStoredStamp)
{
    clock.advance(std::chrono::seconds(200));
    EXPECT_EQ(receive(hq.next(kiosk, {upsert("notes", "n1", {{"body", QStringLiteral("later")}})})), "applied");
    const Hlc received = till.store().batchesIn(kiosk).front().changes()[0].hlc();
    clock.set(clock.nowMs() - 200'000); // the till's wall clock is behind the Head's
    till.restart();
    // With a clock started from wall time alone, this write would carry a stamp 200 seconds older
    // than the stored one and lose to it. The restart has to take up the newest stored stamp
    // first, so that "mine" replaces "later".
    EXPECT_GT(runTask(replica().write(kiosk, {upsert("notes", "n1", {{"body", QStringLiteral("mine")}})})).changes()[0].hlc(),
              received);
    EXPECT_EQ(runTask(replica().read("notes", "n1")), (SyncColumns{{"body", QStringLiteral("mine")}}));
}

TEST(ReplicaConstruction, RefusesAForeignClockAndAnAppTableNamedLikeASystemTable)
{
    const TestCompany company;
    QTemporaryDir dir;
    SqliteDatabase database = testing::openTillDatabase(dir.filePath("till.db"));
    SqliteSyncStore store(database, testing::tillManifest());
    P256SoftwareKey key = company.staff.key;
    const MapKeyDirectory keys({{key.deviceId(), key.publicKey()}});
    // Varies the clock's node and the manifest and keeps the rest valid. The replica gets pointers
    // to keys, key and store, so these locals are declared first and outlive it.
    const auto build = [&](QString clockNode, SyncManifest manifest) {
        return Replica({.clock = HlcClock(std::move(clockNode)), .company = company.company, .keys = &keys,
                        .manifest = std::move(manifest), .policy = &AllowAllPolicy::instance(),
                        .scopes = {SyncScope::company()}, .signer = &key, .store = &store});
    };
    try {
        // The signer is the key of staff-b1. Changes stamped by one device and signed by another
        // would be refused by a receiver, so the mismatch is stopped at construction.
        build("head-hq", testing::tillManifest());
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), "The clock and the signer belong to other devices");
    }
    try {
        // The replica joins its own system tables to the manifest it is given, so an app table
        // called sync_hq would be declared twice.
        build("staff-b1", SyncManifest({{"sync_hq", TableSpec{}}}));
        FAIL();
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), "Table declared by two manifests");
    }
}

TEST(AppVersions, CompareNumericallyPartByPart)
{
    // Missing parts count as 0, so 1.2 equals 1.2.0; a part that is no plain number, such as x or
    // -1, counts as 0 as well. Leading zeros do not matter, and parts too long for a signed 64-bit
    // integer are still told apart by their last digit.
    const struct {
        const char *a;
        const char *b;
        int order;
    } cases[] = {{"1.10", "1.9", 1}, {"1.2", "1.2.0", 0}, {"1.2.0", "1.3", -1}, {"2", "1.99.99", 1},
                 {"1.x", "1.0", 0},  {"", "0", 0},        {"1.02", "1.2", 0},   {"1.99999999999999999999", "1.99999999999999999998", 1},
                 {"1.-1", "1", 0},   {"1.2.1", "1.2", 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(compareAppVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(compareAppVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

} // namespace
} // namespace kuvra
