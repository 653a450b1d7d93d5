// Installing the company head's snapshots into a replica on an encrypted file: every refusal,
// held and out-of-order snapshots, cuts against stored batches, the rebase's differences, and
// the invariant that compaction never changes the state a replica reaches.
#include "sync_store_fixture.h"

#include "sync/errors.h"
#include "sync/merge.h"
#include "sync/replica.h"
#include "sync/snapshot_install.h"

#include "support/run_task.h"

#include <QDir>

#include <gtest/gtest.h>

#include <random>

namespace kuvra {
namespace {

using testing::Author;
using testing::ManualClock;
using testing::query;
using testing::runTask;
using testing::signedSnapshot;
using testing::storedState;
using testing::TestCompany;
using testing::TestDevice;
using testing::TillFixture;

// Passing no columns is a valid write too: it creates the row with its other columns NULL and
// still takes one sequence number in the batch.
LocalWrite note(const QString &id, SyncColumns columns) { return LocalWrite{"notes", id, ChangeOp::update, std::move(columns)}; }

// The rows a Head would compact the batches into, worked out change by change.
Snapshot::Rows compacted(const std::vector<ChangeBatch> &batches)
{
    // The system tables are merged in so that rows such as revocations have a spec as well. The
    // specs are dereferenced unchecked below, so every batch passed in must use only tables that
    // one of the two manifests declares.
    const SyncManifest manifest = SyncManifest::merge({testing::tillManifest(), SyncManifest::system()});
    std::map<RowKey, std::optional<RowState>> rows;
    for (const ChangeBatch &batch : batches) {
        for (const Change &change : batch.changes()) {
            // The first change to a row finds an empty optional here, which tells the merge that
            // no earlier state exists. Later changes find the result of the one before, so batches
            // must come in the order they were made.
            std::optional<RowState> &row = rows[RowKey{change.table(), change.row()}];
            row = mergeChange(*manifest.spec(change.table()), row, change);
        }
    }
    // A deleted row stays in the result, reduced to its delete, because a snapshot without it
    // could not tell a replica that the row is gone.
    Snapshot::Rows result;
    for (const auto &[key, row] : rows)
        result.emplace(key, bare(*manifest.spec(key.table), *row));
    return result;
}

// A temporary folder in memory where the system has one: these tests commit often and test
// nothing about the disk.
QString fastTemporaryTemplate()
{
    // The trailing XXXXXX is what QTemporaryDir replaces with random characters, so tests running
    // side by side get separate folders.
    return QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/kuvra-sync-XXXXXX") : QDir::tempPath() + "/kuvra-sync-XXXXXX";
}

// Each test gets a fresh company, clock, database file and till. Snapshots are built with
// fields(), changed where a case needs it, then signed; install() and receive() turn both results
// and refusals into text, so one comparison covers either.
class SnapshotInstallTest : public ::testing::Test {
protected:
    Replica &replica() { return till.replica(); }

    // A refusal comes back as the error's text, which begins with its type, as in "AppTooOld:
    // needs 1.3". Exceptions that are not a KuvraError pass through and fail the test.
    std::string install(const Snapshot &snapshot)
    {
        try {
            switch (runTask(replica().installSnapshot(snapshot))) {
            case SnapshotResult::installed: return "installed";
            case SnapshotResult::merged: return "merged";
            case SnapshotResult::held: return "held";
            }
        } catch (const KuvraError &error) {
            return error.what();
        }
        // Reached only if the result matches none of the three cases; the empty text then fails
        // the caller's comparison.
        return {};
    }

    std::string receive(const ChangeBatch &batch)
    {
        try {
            return runTask(replica().receive(batch)) == ReceiveResult::applied ? "applied" : "duplicate";
        } catch (const KuvraError &error) {
            return error.what();
        }
    }

    // Returns unsigned fields that name head-hq as signer. The format number and prev keep their
    // defaults, so a case that tests either sets it on its own copy.
    Snapshot::Fields fields(const SyncScope &scope, Snapshot::Cut cut = {}, Snapshot::Rows rows = {}, std::int64_t at = 1) const
    {
        Snapshot::Fields f;
        f.minApp = "1.2.0";
        f.company = "co-test";
        f.scope = scope;
        f.signer = "head-hq";
        f.cut = std::move(cut);
        f.at = at;
        f.rows = std::move(rows);
        return f;
    }

    // Signs with the company head's key whatever f.signer says. Cases naming another signer must
    // therefore call signedSnapshot with that device's key, or they would be refused for the
    // signature and not for the reason under test.
    Snapshot byHead(Snapshot::Fields f) const { return signedSnapshot(company.head.key, std::move(f)); }

    const TestCompany company;
    ManualClock clock;
    // Declared before the till so that it is destroyed after it: the database closes before its
    // folder is deleted.
    QTemporaryDir dir{fastTemporaryTemplate()};
    TillFixture till{company, clock, dir.filePath("till.db")};
    Author hq{company.head, clock};
    const SyncScope kiosk = SyncScope::kiosk("b1");
};

TEST_F(SnapshotInstallTest, RefusesEachBadSnapshotWithItsReasonAndStoresNothing)
{
    // The stamp comes from the shared clock, so the cases that put this row in a wrong table are
    // refused for the table and not for the time.
    const RowState someNote({{"body", ColumnValue{QStringLiteral("x"), hq.tick()}}});
    auto other = fields(kiosk);
    other.company = "co-other";
    auto format = fields(kiosk);
    format.v = 2;
    auto newer = fields(kiosk);
    newer.minApp = "1.3";
    auto unknown = fields(kiosk);
    // Signed below with the owner's own key, so the signature itself is genuine and only the
    // lookup of the device can fail. The branch head case works the same way: a true signature
    // from a device without the right to sign.
    unknown.signer = "owner-1";
    auto byBranchHead = fields(kiosk);
    byBranchHead.signer = "head-b1";
    // Five minutes and one millisecond. The clock is moved by hand, so the expected message can
    // quote the exact distance.
    const Hlc ahead(clock.nowMs() + 300'001, 0, "head-hq");

    // The outcome is a prefix, not the full message: the last case ends in a colon and leaves open
    // the detail that follows it.
    const struct {
        const char *name;
        Snapshot snapshot;
        std::string outcome;
    } cases[] = {
        {"another company", byHead(other), "BatchRejected: Snapshot from another company"},
        {"another format", byHead(format), "BatchRejected: Snapshot format 2"},
        {"a newer app", byHead(newer), "AppTooOld: needs 1.3"},
        {"a scope not held", byHead(fields(SyncScope::kiosk("b2"))), "BatchRejected: Scope kiosk:b2 is not held here"},
        {"a company snapshot with a cut", byHead(fields(SyncScope::company(), {{"head-hq", 3}})),
         "BatchRejected: company is not compactable"},
        {"a branch snapshot with a prev",
         [&] {
             // The cut stays empty here, so prev alone has to cause the refusal.
             auto f = fields(SyncScope::branch("b1"));
             f.prev = "earlier";
             return byHead(f);
         }(),
         "BatchRejected: branch:b1 is not compactable"},
        {"an unknown signer", signedSnapshot(company.owner.key, unknown), "BatchRejected: Unknown device owner-1"},
        {"no signature", Snapshot(fields(kiosk)), "BatchRejected: Bad snapshot signature from head-hq"},
        {"another key's signature", signedSnapshot(company.branchHead.key, fields(kiosk)),
         "BatchRejected: Bad snapshot signature from head-hq"},
        {"a branch head as signer", signedSnapshot(company.branchHead.key, byBranchHead),
         "BatchRejected: head-b1 may not sign a snapshot of kiosk:b1"},
        {"rows of a table of another level", byHead(fields(kiosk, {}, {{RowKey{"products", "p1"}, someNote}})),
         "BatchRejected: products is not a kiosk table"},
        {"rows of a table no manifest declares", byHead(fields(kiosk, {}, {{RowKey{"ghosts", "g1"}, someNote}})),
         "BatchRejected: ghosts is not a kiosk table"},
        {"a stamp too far ahead",
         byHead(fields(kiosk, {}, {{RowKey{"notes", "n1"}, RowState({{"body", ColumnValue{QStringLiteral("x"), ahead}}})}})),
         "BatchRejected: Timestamp from head-hq is 300001 ms ahead of this clock"},
        {"a system row that does not read",
         byHead(fields(SyncScope::company(), {},
                       {{RowKey{"sync_secrets", "s1"}, RowState({{"secret", ColumnValue{QStringLiteral("short"), hq.tick()}}})}})),
         "BatchRejected: sync_secrets row s1 does not read: "},
    };
    // Taken once before the loop, so anything a refused snapshot leaves behind fails its own case
    // and every later one.
    const auto before = storedState(till.database());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(install(c.snapshot).substr(0, c.outcome.size()), c.outcome);
        EXPECT_EQ(storedState(till.database()), before);
    }
}

TEST_F(SnapshotInstallTest, CompanyAndBranchScopesTakeOnlyAFirstSnapshotWithoutCut)
{
    // The trailing underscore keeps the fixture's company visible; its branch head is needed
    // further down.
    const SyncScope company_ = SyncScope::company();
    // A batch that arrives before the snapshot. The snapshot has no cut and so covers no batch,
    // which means installing it must leave this row in place beside the one it brings.
    EXPECT_EQ(receive(hq.next(company_, {LocalWrite{"settings", "late", ChangeOp::update, {{"value", QStringLiteral("kept")}}}})),
              "applied");
    const Snapshot first = byHead(fields(company_, {},
                                         {{RowKey{"settings", "s1"}, RowState({{"value", ColumnValue{QStringLiteral("v"), hq.tick()}}})},
                                          {RowKey{"sync_revocations", "r1"},
                                           RowState({{"kind", ColumnValue{QStringLiteral("device"), hq.tick()}},
                                                     {"device", ColumnValue{QStringLiteral("head-b1"), hq.tick()}},
                                                     {"by", ColumnValue{QStringLiteral("head-hq"), hq.tick()}},
                                                     {"at", ColumnValue{std::int64_t{1}, hq.tick()}}})}}));
    EXPECT_EQ(install(first), "installed");
    EXPECT_EQ(query(till.database(), "SELECT id, value FROM settings ORDER BY id"), (std::vector<std::string>{"late|kept", "s1|v"}));
    // The revocation it carries counts at once, not only after the next start.
    EXPECT_TRUE(replica().revocations().devices().contains("head-b1"));
    // This author's first kiosk batch is accepted in another test where nothing is revoked, so the
    // refusal here comes from the snapshot's revocation row.
    Author branchHead{company.branchHead, clock};
    EXPECT_EQ(receive(branchHead.next(kiosk, {note("n1", {})})), "BatchRejected: head-b1 is revoked");

    // Even the identical snapshot is refused the second time, where a kiosk scope would answer
    // "held".
    EXPECT_EQ(install(first), "BatchRejected: company is not compactable");
    // No branch snapshot is held yet, so the cut alone is at fault; the next line installs the
    // same fields without it.
    EXPECT_EQ(install(byHead(fields(SyncScope::branch("b1"), {{"head-b1", 1}}))), "BatchRejected: branch:b1 is not compactable");
    EXPECT_EQ(install(byHead(fields(SyncScope::branch("b1")))), "installed");
}

TEST_F(SnapshotInstallTest, ACutInsideAStoredBatchIsRefusedAndBatchesBeyondItAreKept)
{
    std::vector<LocalWrite> firstWrites;
    // Each write takes one sequence number, so this batch covers 1 to 8 and the next one, with
    // four writes, covers 9 to 12.
    for (int i = 1; i <= 8; ++i)
        firstWrites.push_back(note(QStringLiteral("n%1").arg(i), {{"body", QStringLiteral("v1")}}));
    const ChangeBatch upTo8 = hq.next(kiosk, firstWrites);
    const ChangeBatch from9 = hq.next(kiosk, {note("n1", {{"body", QStringLiteral("v2")}}), note("n9", {}), note("n10", {}),
                                             note("n11", {{"count", std::int64_t{11}}})});
    EXPECT_EQ(receive(upTo8), "applied");
    EXPECT_EQ(receive(from9), "applied");
    const auto before = storedState(till.database());
    // A cut at 10 would cover two of the second batch's four changes. A signed batch is kept or
    // dropped whole, so the install has to refuse and leave the store as it was.
    EXPECT_EQ(install(byHead(fields(kiosk, {{"head-hq", 10}}))), "BatchRejected: A batch of head-hq straddles the snapshot cut");
    EXPECT_EQ(storedState(till.database()), before);

    // The same history numbered so that the cut falls between batches.
    QTemporaryDir otherDir{fastTemporaryTemplate()};
    // A second replica is needed because the first already holds these sequence numbers split
    // differently. The new author for the same device starts again at 1, giving batches 1 to 10
    // and 11 to 12.
    TillFixture other{company, clock, otherDir.filePath("till.db")};
    Author hq2{company.head, clock};
    std::vector<LocalWrite> tenWrites = firstWrites;
    tenWrites.push_back(note("n9", {}));
    tenWrites.push_back(note("n10", {}));
    const ChangeBatch upTo10 = hq2.next(kiosk, tenWrites);
    const ChangeBatch from11 = hq2.next(kiosk, {note("n1", {{"body", QStringLiteral("v2")}}), note("n11", {{"count", std::int64_t{11}}})});
    EXPECT_EQ(runTask(other.replica().receive(upTo10)), ReceiveResult::applied);
    EXPECT_EQ(runTask(other.replica().receive(from11)), ReceiveResult::applied);
    const Snapshot snapshot = byHead(fields(kiosk, {{"head-hq", 10}}, compacted({upTo10})));
    EXPECT_EQ(runTask(other.replica().installSnapshot(snapshot)), SnapshotResult::installed);
    // The batch under the cut is dropped since the snapshot's rows now stand for it; the one
    // beyond it stays stored.
    EXPECT_EQ(other.store().batchesIn(kiosk), std::vector<ChangeBatch>{from11});
    // Each row shows one path: n1 has the snapshot's v1 overwritten by the kept batch, n2 comes
    // from the snapshot alone, and n11 from the kept batch alone.
    EXPECT_EQ(query(other.database(), "SELECT id, body, count FROM notes WHERE id IN ('n1', 'n2', 'n11') ORDER BY id"),
              (std::vector<std::string>{"n1|v2|NULL", "n11|NULL|11", "n2|v1|NULL"}));
    // The batch is no longer stored, yet it must not apply again: a replica counts everything up
    // to the cut as received.
    EXPECT_EQ(runTask(other.replica().receive(upTo10)), ReceiveResult::duplicate);
}

TEST_F(SnapshotInstallTest, LaterSnapshotsReplaceHeldOnesAndOthersAreHeldOrRefused)
{
    // Sequence numbers 1 and 2 go to rows a and b, and 3 to the delete of a. The two snapshots
    // below cut at 2 and at 3, on either side of that delete.
    const ChangeBatch first = hq.next(kiosk, {note("a", {{"body", QStringLiteral("1")}}), note("b", {{"body", QStringLiteral("1")}})});
    const ChangeBatch second = hq.next(kiosk, {LocalWrite{"notes", "a", ChangeOp::remove, {}}});
    EXPECT_EQ(receive(first), "applied");
    EXPECT_EQ(receive(second), "applied");
    EXPECT_EQ(query(till.database(), "SELECT id FROM notes ORDER BY id"), std::vector<std::string>{"b"});
    // A row the till has that neither snapshot nor any batch beyond the cut keeps goes everywhere.
    till.database().execute("INSERT INTO notes (id, body) VALUES ('orphan', 'orphan');"
                            "INSERT INTO _sync_rows VALUES ('notes', 'orphan', '{\"body\":[\"orphan\",\"" + hq.tick().toString().toStdString() + "\"]}', NULL)");
    // Proves the store can read the planted row, so its absence later is the install's doing and
    // not the result of a malformed insert.
    ASSERT_TRUE(till.store().row(RowKey{"notes", "orphan"}));

    const Snapshot older = byHead(fields(kiosk, {{"head-hq", 2}}, compacted({first}), 10));
    const Snapshot newer = byHead(fields(kiosk, {{"head-hq", 3}}, compacted({first, second}), 20));
    // The delete, number 3, lies beyond this cut, so its batch stays stored until the newer
    // snapshot covers it.
    EXPECT_EQ(install(older), "installed");
    // A cut equal to the held one brings nothing new and is answered without an error, as is an
    // older one after the newer.
    EXPECT_EQ(install(older), "held");
    EXPECT_EQ(install(newer), "installed");
    EXPECT_EQ(install(older), "held");
    EXPECT_EQ(till.store().snapshot(kiosk)->snapshot, newer);
    EXPECT_TRUE(till.store().snapshot(kiosk)->published);
    EXPECT_EQ(till.store().batchesIn(kiosk), std::vector<ChangeBatch>{});
    EXPECT_EQ(query(till.database(), "SELECT id FROM notes ORDER BY id"), std::vector<std::string>{"b"});
    // The deleted row remains as an entry without columns, while b keeps the stamp its author gave
    // it and not one from the snapshot. The orphan is gone from this table as well as from notes.
    EXPECT_EQ(query(till.database(), "SELECT row_id, columns FROM _sync_rows WHERE tbl = 'notes' ORDER BY row_id"),
              (std::vector<std::string>{"a|{}", R"(b|{"body":["1",")" + first.changes()[1].hlc().toString().toStdString() + R"("]})"}));

    // Cuts that each reach past the other cannot be ordered.
    Author branchHead{company.branchHead, clock};
    EXPECT_EQ(receive(branchHead.next(kiosk, {note("c", {})})), "applied");
    // The held cut is head-hq 3 and this one is head-b1 1, so each covers changes the other lacks.
    // The later time of 30 does not settle it: order is decided by the cuts.
    const Snapshot sideways = byHead(fields(kiosk, {{"head-b1", 1}}, {}, 30));
    const auto before = storedState(till.database());
    EXPECT_EQ(install(sideways), "BatchRejected: The snapshot of kiosk:b1 from head-hq can't be ordered with the one held here");
    EXPECT_EQ(storedState(till.database()), before);
}

// A stamp's node is the author's device id, which may hold any character but a line break. Each
// node below is kept as the text it is through commit, read-back, a later merge and two snapshot
// installs, and no text in it can add a column that no signed change carried.
TEST_F(SnapshotInstallTest, StampNodesHoldingJsonSyntaxSurviveCommitMergeAndInstall)
{
    // Unescaped, the second node would close its own entry and open a price column. The last holds
    // a backslash, u and 0022 as plain characters, which must not be read back as a quote.
    const QString nodes[] = {
        QStringLiteral("dev\"1"),
        QStringLiteral("dev2\"],\"price\":[999,\"000000000009999-00000-z"),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("tab\there\fform\bfeed"),
        QString::fromUtf8("\x01ctrl\x1f\x7f"),
        QString::fromUtf8("d\u00e9v \u2713 \"\\u0022\""),
    };
    std::vector<TestDevice> devices;
    for (std::uint32_t i = 0; i < std::size(nodes); ++i) {
        const P256SoftwareKey key = TestCompany::keyFor(nodes[i], 900 + i);
        // The chain runs from the device upwards: its own certificate, issued by the branch head,
        // then the branch head's chain.
        CertificateChain chain{company.issue(key, DeviceRole::staff, company.branchHead.key, QStringLiteral("b1"))};
        chain.append(company.branchHead.chain);
        devices.push_back(TestDevice{key, chain});
        till.know(devices.back());
    }
    // Filled only once the device list is complete, since a growing vector moves its elements and
    // would break any reference an author keeps to its device.
    std::vector<Author> writers;
    for (const TestDevice &device : devices)
        writers.emplace_back(device, clock);

    std::vector<ChangeBatch> history;
    std::map<QString, SyncColumns> expected;
    // Records each batch in the order the till took it. Both the compacted rows and the cut are
    // worked out from this history, so a batch sent past this helper would be missing from them.
    const auto take = [&](const ChangeBatch &batch) {
        EXPECT_EQ(receive(batch), "applied");
        history.push_back(batch);
    };
    for (std::size_t i = 0; i < writers.size(); ++i) {
        SCOPED_TRACE(nodes[i].toStdString());
        const QString row = QStringLiteral("n%1").arg(i);
        const ChangeBatch first = writers[i].next(kiosk, {note(row, {{"body", QStringLiteral("first")}})});
        take(first);
        const Hlc stamp = first.changes()[0].hlc();
        // Stops here if the node was already altered on its way into the stamp, as the comparisons
        // below would then prove nothing.
        ASSERT_EQ(stamp.node(), nodes[i]);
        EXPECT_EQ(till.store().row(RowKey{"notes", row}), RowState({{"body", ColumnValue{QStringLiteral("first"), stamp}}}));
        EXPECT_EQ(till.store().batchesAfter(kiosk, first.author(), 0), std::vector<ChangeBatch>{first});
        // Reads the raw text and parses it with a separate JSON library, so an escaping mistake
        // that the store both writes and reads back can't hide. Exact equality also rules out an
        // extra column.
        const std::string columns = query(till.database(), "SELECT columns FROM _sync_rows WHERE row_id = '" + row.toStdString() + "'").at(0);
        EXPECT_EQ(nlohmann::json::parse(columns), nlohmann::json({{"body", {"first", stamp.toString().toStdString()}}}));

        // Both sides of a merge read the stored row: another author's column, then the same author again.
        take(hq.next(kiosk, {note(row, {{"count", std::int64_t(i)}})}));
        take(writers[i].next(kiosk, {note(row, {{"body", QStringLiteral("second")}})}));
        // The second body replaces the first, and the count from the other author stays beside it
        // because columns merge one by one.
        expected[row] = {{"body", QStringLiteral("second")}, {"count", std::int64_t(i)}};
        EXPECT_EQ(runTask(replica().read("notes", row)), expected[row]);
    }
    // The stored form of the first row: only the quote is escaped.
    std::string bodyStamp = history[2].changes()[0].hlc().toString().toStdString();
    // The stamp ends in its node, here the five characters dev"1; they are swapped for the six
    // that the stored JSON holds.
    bodyStamp.replace(bodyStamp.size() - 5, 5, R"(dev\"1)");
    EXPECT_EQ(query(till.database(), "SELECT columns FROM _sync_rows WHERE row_id = 'n0'"),
              std::vector<std::string>{R"({"body":["second",")" + bodyStamp + R"("],"count":[0,")"
                                       + history[1].changes()[0].hlc().toString().toStdString() + R"("]})"});

    // An author not seen yet starts at 0 through the map's operator[], and the maximum then leaves
    // the end of that author's last batch. The cut therefore covers the whole history at the time
    // of the call.
    const auto cutOf = [&] {
        Snapshot::Cut cut;
        for (const ChangeBatch &batch : history)
            cut[batch.author()] = std::max(cut[batch.author()], batch.seqTo());
        return cut;
    };
    EXPECT_EQ(install(byHead(fields(kiosk, cutOf(), compacted(history), 10))), "installed");
    // Lands beyond the first cut, on a row whose state now comes from the snapshot, so the merge
    // has to read stamps that an install wrote.
    take(writers[0].next(kiosk, {note("n0", {{"pinned", true}})}));
    expected["n0"].emplace("pinned", true);
    const Snapshot later = byHead(fields(kiosk, cutOf(), compacted(history), 20));
    EXPECT_EQ(install(later), "installed");
    EXPECT_TRUE(till.store().batchesIn(kiosk).empty());

    // Reopening makes the checks below read what is in the file and not what the running replica
    // remembers.
    till.restart();
    EXPECT_EQ(till.store().snapshot(kiosk)->snapshot, later);
    for (const auto &[row, columns] : expected)
        EXPECT_EQ(runTask(replica().read("notes", row)), columns) << row.toStdString();
}

// For random histories of two authors, a replica that takes a snapshot part-way through ends in
// the same state as one that only ever took batches.
TEST(SnapshotCompaction, NeverChangesTheStateAReplicaReaches)
{
    // Each seed builds a history, a cut and a snapshot, then compares a replica fed only batches
    // with two that also install the snapshot.
    const TestCompany company;
    const SyncScope kiosk = SyncScope::kiosk("b1");
    const SyncManifest manifest = SyncManifest::merge({testing::tillManifest(), SyncManifest::system()});
    int partlyCompacted = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // The engine's numbers are fixed by the C++ standard, while those of the library's
        // distributions are not. Taking the remainder keeps a failing seed the same on every
        // platform.
        const auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };
        ManualClock clock;
        std::vector<Author> authors{Author{company.head, clock}, Author{company.branchHead, clock}};
        std::vector<ChangeBatch> history;
        std::set<QString> deleted;
        for (int b = 0; b < 24; ++b) {
            Author &author = authors[pick(2)];
            std::vector<LocalWrite> writes;
            for (int w = pick(4) + 1; w > 0; --w) {
                const QString id = QStringLiteral("n%1").arg(pick(6));
                if (pick(6) == 0) {
                    // The author's id is part of the row id, so the two authors can't insert the
                    // same punch, though one author may repeat its own.
                    writes.push_back(LocalWrite{"punches", author.id() + QStringLiteral(":%1").arg(pick(4)), ChangeOp::insert,
                                                {{"kind", QStringLiteral("in")}, {"at", std::int64_t(b)}}});
                } else if (deleted.contains(id)) {
                    continue; // a deleted row is never written again, so no compacted tombstone revives
                } else if (pick(5) == 0) {
                    writes.push_back(LocalWrite{"notes", id, ChangeOp::remove, {}});
                    deleted.insert(id);
                } else {
                    // All three draws can miss, which leaves a write without columns; that is kept
                    // as a case of its own.
                    SyncColumns columns;
                    if (pick(2))
                        columns.emplace("body", QStringLiteral("b%1").arg(b));
                    if (pick(2))
                        columns.emplace("count", std::int64_t(pick(100)));
                    if (pick(3) == 0)
                        columns.emplace("pinned", pick(2) == 1);
                    writes.push_back(note(id, std::move(columns)));
                }
            }
            // Draws that hit a deleted note are skipped, so a round can end with nothing to sign,
            // and a history may have fewer than 24 batches.
            if (writes.empty())
                continue;
            history.push_back(author.next(kiosk, writes));
            // A step of 0 leaves neighbouring batches in the same millisecond, so their order
            // rests on the rest of the stamp and not on the time.
            clock.advance(std::chrono::milliseconds(pick(3)));
        }

        // The cut: for each author, a batch boundary.
        Snapshot::Cut cut;
        for (const Author &author : authors) {
            // If an author's batches end at 3, 5 and 9, the choices are 0, 3, 5 and 9. Zero means
            // the snapshot covers nothing of that author, who is then left out of the cut.
            std::vector<std::int64_t> boundaries{0};
            for (const ChangeBatch &batch : history) {
                if (batch.author() == author.id())
                    boundaries.push_back(batch.seqTo());
            }
            if (const std::int64_t at = boundaries[pick(int(boundaries.size()))]; at > 0)
                cut[author.id()] = at;
        }
        std::vector<ChangeBatch> covered;
        for (const ChangeBatch &batch : history) {
            // Since the cut falls on batch ends, a batch is either covered whole or not at all,
            // and the install can't be refused for a straddled one.
            const auto reached = cut.find(batch.author());
            if (reached != cut.end() && batch.seqTo() <= reached->second)
                covered.push_back(batch);
        }
        Snapshot::Fields fields;
        fields.minApp = "1.2.0";
        fields.company = "co-test";
        fields.scope = kiosk;
        fields.signer = "head-hq";
        fields.cut = cut;
        fields.at = 1;
        fields.rows = compacted(covered);
        const Snapshot snapshot = signedSnapshot(company.head.key, fields);

        QTemporaryDir dir{fastTemporaryTemplate()};
        TillFixture plain{company, clock, dir.filePath("plain.db")};
        for (const ChangeBatch &batch : history)
            ASSERT_EQ(runTask(plain.replica().receive(batch)), ReceiveResult::applied);
        if (!cut.empty() && covered.size() < history.size())
            ++partlyCompacted;
        // Ranges from 0, a snapshot into an empty replica, to the full history, a snapshot after
        // everything. Drawn outside the loop so that both connections are tested at the same
        // point.
        const std::size_t before = std::size_t(pick(int(history.size()) + 1));
        // The install on the event loop's connection and on a worker thread's.
        for (const bool onWorker : {false, true}) {
            SCOPED_TRACE(onWorker ? "on a worker" : "on the loop");
            TillFixture compacting{company, clock, dir.filePath(onWorker ? "worker.db" : "compacting.db"), onWorker};
            for (std::size_t i = 0; i < before; ++i)
                runTask(compacting.replica().receive(history[i]));
            // Each replica is new and holds no snapshot, so "held" would mean the install was
            // skipped and the comparison below tested nothing.
            ASSERT_NE(runTask(compacting.replica().installSnapshot(snapshot)), SnapshotResult::held);
            // Sends the whole history again and ignores the results, because batches taken earlier
            // or covered by the cut are expected to come back as duplicates.
            for (const ChangeBatch &batch : history)
                runTask(compacting.replica().receive(batch));

            // A dead row's columns may be gone on one side only: compaction keeps just its delete.
            const auto bareRows = [&](const SqliteSyncStore &store) {
                std::map<RowKey, RowState> rows;
                for (const auto &[key, state] : store.rowsIn({"notes", "punches"}))
                    rows.emplace(key, bare(*manifest.spec(key.table), state));
                return testing::describe(rows);
            };
            EXPECT_EQ(bareRows(compacting.store()), bareRows(plain.store()));
            // Equal rows are not enough: a replica that forgot what the cut covers would ask for
            // or accept those batches again.
            EXPECT_EQ(compacting.store().versionVector(), plain.store().versionVector());
            // The application's tables are compared as well, since they are written separately
            // from the sync rows and could differ while those agree.
            for (const char *sql : {"SELECT * FROM notes ORDER BY id", "SELECT * FROM punches ORDER BY id"})
                EXPECT_EQ(query(compacting.database(), sql), query(plain.database(), sql)) << sql;
        }
    }
    // Guards the test itself: if the random cuts mostly covered all or nothing, the comparisons
    // would pass without trying a real mixture.
    EXPECT_GE(partlyCompacted, 6); // most histories have batches on both sides of their cut
}

} // namespace
} // namespace kuvra
