// A till opened on this computer as the app opens it: its encrypted file, the keychain entries,
// the test Head on 127.0.0.1 with the shop's data, selling while the Head is away, exchanges cut
// part-way, and a till killed in the middle of its sales.
#include "till_shop.h"

#include "pos_till/local_till.h"
#include "pos_till/till_manifest.h"
#include "pos_till/till_sync.h"

#include "head/sync_peer.h"
#include "head/test_head.h"

#include "attendance/kiosk/local_kiosk.h"
#include "head_link/memory_secure_store.h"
#include "head_link/secure_store.h"
#include "method_channel/messenger.h"
#include "pos_fakes/pos_repository_contract.h"
#include "support/killed_child.h"
#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/errors.h"
#include "sync/replica.h"
#include "sync/sqlite_database.h"
#include "terms/till_terms.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kuvra::testing {
namespace {

using namespace std::chrono_literals;
using contract::saleDraft;
using contract::saleLine;

// Used both as the terminal's id and as its device id, so the till's row in pos_terminals and its
// numbers in the Head's version vector are looked up under the same text.
const QString terminal = QStringLiteral("pos-5e11e5");
const SyncScope branch = SyncScope::branch("b1");
const SyncScope kiosk = SyncScope::kiosk("b1");
// The till and the Head are compared through this one set of tables, so a row that one side lacks,
// or holds in another state, fails the comparison.
const std::set<QString> soldTables{"pos_sales", "pos_sale_lines", "catalog_stock_movements", "pos_shifts", "pos_terminals"};

// The standard shop with 1'000'000 roti added to the branch's stock, far above what the tests
// take, since they sell one piece at a time.
PosSeedShop plentyOfBread()
{
    PosSeedShop shop = PosSeedShop::standard();
    shop.stock.append({seed::branch, seed::roti, std::nullopt, 1'000'000});
    return shop;
}

// Builds the value query() is expected to return: one string per row, its columns joined by '|'.
std::vector<std::string> lines(std::initializer_list<const char *> texts) { return {texts.begin(), texts.end()}; }

// Joins a till and a test Head in one process over a shared manual clock and an in-memory
// keychain. The order of a test is enrol(), then open(), then the work, then settle() before
// anything is read from the peer, because the Head's rows and complaints are complete only when
// its connections have ended.
class LocalTillTest : public ::testing::Test {
protected:
    LocalTillTest()
    {
        peer.scopes = {SyncScope::company(), branch, kiosk};
        // On the wire the Head presents itself as the branch Head, while the shop's rows below are
        // written by company.head. The revocation test depends on these being two devices.
        head.presenting = &company.branchHead;
        head.sync = &peer;
        // Rows of scopes the peer does not hold are skipped: what is written is limited to
        // company, branch and kiosk.
        for (const auto &[scope, writes] : headRowsOf(plentyOfBread())) {
            if (std::find(peer.scopes.begin(), peer.scopes.end(), scope) != peer.scopes.end())
                peer.write(company.head, scope, writes, clock.nowMs());
        }
    }

    // The till as an earlier enrolment left it in the keychain, with a software device key.
    void enrol()
    {
        // The address needs the port the Head is already listening on, so the enrolment can be
        // built only once the head member exists.
        const DeviceEnrolment enrolment(device.chain, company.anchor, company.secret,
                                        {QStringLiteral("127.0.0.1:%1").arg(head.port())});
        runTask(secrets.saveEnrolment(enrolment));
        // The private key comes from the same TestDevice as the certificate chain above, so the
        // two belong together. It is stored as base64 text of the private scalar.
        runTask(store->write(defaultStoreService, "pos.local.device_key",
                             QString::fromLatin1(device.key.privateScalar().toBase64())));
    }

    // Each call uses the same folder, keychain and clock, so a second call in a test reopens the
    // till that the first one left behind.
    std::unique_ptr<LocalTill> open()
    {
        return runTask(openTillOnDevice("b1", seed::branchName, terminal, secrets, "TRM-511", terminal, "Kasir 511",
                                        version, TillDeviceOptions{.clock = &clock, .folder = folder}));
    }

    // "opened", or the failure as "Name: message".
    std::string failureOfOpening()
    {
        // A till that does open is closed again here. Exceptions other than KuvraError pass
        // through and fail the test.
        try {
            auto till = open();
            runTask(till->close());
            return "opened";
        } catch (const KuvraError &error) {
            return error.what();
        }
    }

    Shift openShift(LocalTill &till)
    {
        return runTask(till.repository().openShift("b1", seed::ani, "", 100'000, terminal));
    }

    // The caller chooses the sale's id, which lets a test ask the Head for that very sale later.
    // The clock moves 1 ms first, so consecutive sales carry different times.
    Sale sell(LocalTill &till, const Shift &shift, const QString &id)
    {
        clock.advance(1ms);
        return runTask(till.repository().createSale(saleDraft(shift, id, {saleLine(seed::roti, std::nullopt, 12000, 1)})));
    }

    // Waits for the end of the connections that have not been waited for yet. The settled count
    // must keep step with nextConnection(): a test that takes a connection itself has to add one,
    // or the next settle() waits for a connection that does not come. A failed ASSERT here leaves
    // this helper, not the calling test.
    void settle()
    {
        while (settled < head.connectionCount()) {
            ASSERT_TRUE(head.nextConnection().waitForEnd());
            ++settled;
        }
    }

    std::map<RowKey, RowState> tillRows(LocalTill &till, const std::set<QString> &tables)
    {
        return till.replica().store().rowsIn(tables);
    }
    // Copies the peer's rows of the wanted tables into the same map type tillRows() returns, so
    // the two compare with a single EXPECT_EQ.
    std::map<RowKey, RowState> headRows(const std::set<QString> &tables) const
    {
        std::map<RowKey, RowState> rows;
        for (const auto &[key, state] : peer.rows()) {
            if (tables.contains(key.table))
                rows.emplace(key, state);
        }
        return rows;
    }
    // The sequence number up to which the Head has this terminal's own records in the scope. As
    // each record takes one number, it also serves as a count of them.
    std::int64_t headHolds(const SyncScope &scope) const { return peer.versionVector().seqOf(scope, terminal); }

    // Reads the till's own database directly, past the repository. A row with the columns a and
    // NULL comes back as "a|NULL".
    std::vector<std::string> query(LocalTill &till, const std::string &sql)
    {
        SqliteStatement statement(till.database().handle(), sql);
        std::vector<std::string> rows;
        while (statement.step()) {
            std::string row;
            for (int i = 0; i < statement.columnCount(); ++i) {
                if (i > 0)
                    row += '|';
                row += statement.isNull(i) ? std::string("NULL") : std::string(statement.utf8At(i));
            }
            rows.push_back(row);
        }
        return rows;
    }

    const TestCompany &company = TillShop::company();
    // Shared by the till, the Head and the rows written in the constructor. Tests move it with
    // advance(), which is also what makes a sync period pass without real waiting.
    ManualClock clock{1'767'225'600'000 + 3'600'000};
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it.
    const QString folder = dir.filePath("Kuvra Work");
    // Declared before head, which keeps a plain pointer to it: members are destroyed in reverse
    // order, so the Head goes first.
    SyncPeer peer{company, tillManifest()};
    TestHead head{company, clock};
    const TestDevice device = tillDevice(company, terminal);
    // Shared with secrets, so a test can read or overwrite a keychain entry behind the till's
    // back.
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    // No plugin is registered on this messenger; the tests work with the software device key that
    // enrol() puts in the store.
    Messenger noKeyPlugin;
    TillSecrets secrets{store, HardwareSigilbox(Sigilbox(noKeyPlugin))};
    const DeviceVersion version{.version = "1.4.0", .build = "140", .arch = "x86_64"};
    std::size_t settled = 0;
};

TEST_F(LocalTillTest, ATillThatHasNotEnrolledOpensOnItsOwnAndWritesNothing)
{
    const auto till = open();
    EXPECT_EQ(till->sync(), nullptr);
    EXPECT_EQ(till->branchId(), QStringLiteral("b1"));
    // Without an enrolment there is no company to name, so opening puts a placeholder id in the
    // keychain and the replica takes it as its company.
    const QString placeholder = store->entries().value({defaultStoreService, "pos.local.company_id"});
    EXPECT_EQ(till->replica().company(), placeholder);
    EXPECT_EQ(till->replica().deviceId(), terminal);
    // No batch and no terminal row: opening alone must leave nothing that would later have to be
    // sent.
    EXPECT_EQ(query(*till, "SELECT count(*) FROM _sync_batches"), lines({"0"}));
    EXPECT_EQ(query(*till, "SELECT count(*) FROM pos_terminals"), lines({"0"}));
    EXPECT_EQ(head.connectionCount(), 0u);
    EXPECT_TRUE(QFile::exists(folder + "/till.db"));
    runTask(till->close());
}

TEST_F(LocalTillTest, AnEnrolledTillRegistersReportsItsVersionAndMakesItsFirstExchange)
{
    enrol();
    const auto till = open();
    ASSERT_NE(till->sync(), nullptr);
    // The file name carries the company's id, co-test, unlike the till.db of a till that has not
    // enrolled.
    EXPECT_TRUE(QFile::exists(folder + "/till-co-test.db"));
    // The cashiers came with the first exchange and were linked after it began: those links
    // are unsent until the exchange that start() began ends.
    EXPECT_EQ(till->sync()->unsent(), 6);
    // The connection count of 2 below shows that this call shares the exchange start() began; a
    // further exchange of its own would make it 3.
    ASSERT_TRUE(runTask(till->sync()->syncNow()));
    EXPECT_EQ(till->sync()->unsent(), 0);
    settle();
    EXPECT_EQ(head.connectionCount(), 2u) << "the waited exchange, then the one start() begins";
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();

    // The terminal's own rows, one batch each, as the Head now holds them.
    const auto terminalRow = peer.rows().at(RowKey{"pos_terminals", terminal});
    EXPECT_EQ(terminalRow.column("code")->value, SyncValue(QStringLiteral("TRM-511")));
    EXPECT_EQ(terminalRow.column("branch_name")->value, SyncValue(seed::branchName));
    // open() passes a version without data versions, so the app and kiosk entries expected here
    // are ones the till adds itself before it reports.
    DeviceVersion reported = version;
    reported.data = {{"app", "1.2.0"}, {"kiosk", "1.2.0"}};
    EXPECT_EQ(terminalRow.column("app")->value, SyncValue(QString::fromStdString(reported.encode())));
    // Six of these eight were still unsent after the first exchange, so that one carried 8 - 6 =
    // 2: the registration and the version report.
    EXPECT_EQ(headHolds(branch), 8) << "registered, reported and six cashiers linked, a number each";
    // The Head's catalogue and cashiers came in: Ani can sign in on this terminal.
    EXPECT_EQ(runTask(till->repository().verifyPin("c-ani", "1111")).name, QStringLiteral("Ani"));
    EXPECT_EQ(tillRows(*till, soldTables), headRows(soldTables));
    runTask(till->close());

    // Opened again, nothing is written twice.
    const auto again = open();
    // The exchange would carry over anything the second opening had written, so a number still at
    // 8 shows that it wrote nothing.
    runTask(again->sync()->syncNow());
    settle();
    EXPECT_EQ(headHolds(branch), 8);
    runTask(again->close());
}

TEST_F(LocalTillTest, ItSellsWhileTheHeadIsDownAndCatchesUpWhenItReturns)
{
    enrol();
    const auto till = open();
    TillSync &sync = *till->sync();
    // Each next() takes one status in order, so the test must take exactly one per exchange; a
    // status left unread would be mistaken for the following exchange's.
    auto statuses = sync.statuses().listen();
    EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::synced) << "the exchange start() began";
    const Shift shift = openShift(*till);
    // Sends the opened shift before the Head goes away, so the count of unsent records starts from
    // 0 and the 3 * n below holds.
    ASSERT_TRUE(runTask(sync.syncNow()));
    EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::synced);

    head.setDown(true);
    for (int n = 1; n <= 3; ++n) {
        sell(*till, shift, QStringLiteral("down-%1").arg(n));
        // Passing one period sets off the till's own exchange; syncNow() is not called. Its
        // failure is awaited before the count is read.
        clock.advance(TillSync::period);
        EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::syncFailed);
        // Every record the till writes has its own number: a sale of one line is the sale, the
        // line and the stock movement.
        EXPECT_EQ(sync.unsent(), 3 * n);
    }

    head.setDown(false);
    // One period after the Head returns, a single exchange brings over the 3 * 3 = 9 records that
    // were waiting.
    clock.advance(TillSync::period);
    EXPECT_EQ(runTask(statuses.next()), TillSyncStatus::synced);
    EXPECT_EQ(sync.unsent(), 0);
    settle();
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    EXPECT_EQ(tillRows(*till, soldTables), headRows(soldTables));
    EXPECT_EQ(query(*till, "SELECT count(*) FROM pos_sales"), lines({"3"}));
    runTask(till->close());
}

TEST_F(LocalTillTest, AnExchangeCutPartWayIsRetriedAndTheHeadHoldsEachSaleOnce)
{
    enrol();
    const auto till = open();
    TillSync &sync = *till->sync();
    runTask(sync.syncNow()); // the exchange start() began
    const Shift shift = openShift(*till);
    // Each row switches on one fault and leaves the other at -1, so the two ways of breaking off
    // are tried apart.
    const struct {
        const char *name;
        int cutAfter;
        int closeAfterTaking;
    } cuts[] = {
        {"the Head hangs up after its announcement", 1, -1},
        {"the Head closes its channel while the till's batches arrive", -1, 2},
    };
    // Counts on across both cuts, giving the ids cut-1 to cut-6 without a repeat.
    int sold = 0;
    for (const auto &cut : cuts) {
        SCOPED_TRACE(cut.name);
        for (int i = 0; i < 3; ++i)
            sell(*till, shift, QStringLiteral("cut-%1").arg(++sold));
        // Earlier connections must have ended before the faults are set, or the fault could strike
        // one of those instead of the exchange under test.
        settle();
        peer.faults.cutAfter = cut.cutAfter;
        peer.faults.closeAfterTaking = cut.closeAfterTaking;
        // The result is left unchecked because this exchange is meant to break; what the Head
        // holds afterwards is the evidence.
        runTask(sync.syncNow());
        settle();
        EXPECT_LT(headHolds(branch), ownSequenceTotal(till->replica())) << "the Head lacks some of the sales";
        peer.faults = {};
    }
    ASSERT_TRUE(runTask(sync.syncNow()));
    settle();
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    // Equal totals mean the Head has the till's records up to the last number, including those the
    // broken exchanges left behind.
    EXPECT_EQ(headHolds(branch), ownSequenceTotal(till->replica()));
    EXPECT_EQ(tillRows(*till, soldTables), headRows(soldTables));
    // Two cuts with three sales each make six.
    EXPECT_EQ(headRows({"pos_sales"}).size(), 6u);
    runTask(till->close());
}

TEST_F(LocalTillTest, AKilledTillLosesNoAnsweredSaleAndTheHeadGetsEachOnce)
{
    enrol();
    Shift shift;
    {
        const auto till = open();
        // The shift is opened and the till closed before the child starts, so the child takes over
        // the database file with no other till holding it.
        shift = openShift(*till);
        runTask(till->close());
    }
    settle();

    // The till sells with the Head away, one sale after another, until it is killed.
    head.setDown(true);
    // The child reports n only after createSale() has answered, so lastReported is the last sale
    // the till is known to have confirmed.
    const KilledChild seller = runUntilKilled(
        [&](const ReportDone &report) {
            const auto till = open();
            for (std::int64_t n = 1;; ++n) {
                // The number is padded to four digits: sale 7 is killed-0007. The check at the end
                // builds its ids in the same way.
                sell(*till, shift, QStringLiteral("killed-%1").arg(n, 4, 10, QLatin1Char('0')));
                report(n);
            }
        },
        30);
    ASSERT_TRUE(seller.killed) << "the till ended by itself with " << seller.exitCode;
    ASSERT_GE(seller.lastReported, 30);

    head.setDown(false);
    // Opening on the database the killed child left behind is enough to send its sales; no
    // syncNow() is needed.
    const auto till = open();
    settle();
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    EXPECT_EQ(headHolds(branch), ownSequenceTotal(till->replica()));
    EXPECT_EQ(tillRows(*till, soldTables), headRows(soldTables));
    const std::map<RowKey, RowState> sales = headRows({"pos_sales"});
    EXPECT_GE(std::int64_t(sales.size()), seller.lastReported);
    // The kill can fall between storing a sale and reporting it. If 34 was the last report, the
    // Head may hold 34 sales or 35, but not fewer and not more.
    EXPECT_LE(std::int64_t(sales.size()), seller.lastReported + 1);
    for (std::int64_t n = 1; n <= seller.lastReported; ++n)
        EXPECT_TRUE(sales.contains(RowKey{"pos_sales", QStringLiteral("killed-%1").arg(n, 4, 10, QLatin1Char('0'))})) << n;
    runTask(till->close());
}

TEST_F(LocalTillTest, ANewerCompanySecretIsKeptInTheKeychainAndUsedFromThen)
{
    enrol();
    // Written at the Head before the till opens, so the new secret reaches the till by sync like
    // any other company row.
    peer.write(company.head, SyncScope::company(),
               {LocalWrite{"sync_secrets", "s1", ChangeOp::insert,
                           {{"secret", QString::fromStdString(bytes::toBase64UrlText(company.nextSecret.secret()))},
                            {"generation", std::int64_t{1}},
                            {"at", clock.nowMs()}}}},
               clock.nowMs());
    const auto till = open();
    // Polls the keychain, because the new secret may be saved a while after open() has returned.
    ASSERT_TRUE(spinUntil([&] { return runTask(secrets.enrolment())->secret().generation() == 1; }));
    runTask(till->close());
    settle();

    const auto again = open();
    // The first till's connections were settled above, so this is the first one of the second
    // opening, and it already uses generation 1.
    EXPECT_EQ(head.nextConnection().record().generation, 1);
    // That connection was taken without settle(), so it is counted by hand.
    ++settled;
    runTask(again->close());
}

TEST_F(LocalTillTest, ARevocationThatArrivesBySyncIsHeededAtOnce)
{
    // The company revokes the branch Head; the till learns it in its first exchange.
    peer.write(company.head, SyncScope::company(),
               {LocalWrite{"sync_revocations", "r1", ChangeOp::insert,
                           {{"kind", QStringLiteral("device")}, {"device", company.branchHead.id()},
                            {"by", company.head.id()}, {"at", clock.nowMs()}}}},
               clock.nowMs());
    enrol();
    const auto till = open();
    ASSERT_TRUE(till->replica().revocations().devices().contains(company.branchHead.id()));

    // From the next exchange on, without reopening, the till no longer takes that Head for its own.
    settle();
    // Counted before the exchange so that the growth below proves the till did dial: the missing
    // result comes from turning the Head down, not from skipping the exchange.
    const std::size_t before = head.connectionCount();
    EXPECT_EQ(runTask(till->sync()->syncNow()), std::nullopt);
    EXPECT_GT(head.connectionCount(), before);
    settle();
    EXPECT_EQ(till->sync()->unsent(), 6) << "the cashiers linked after the first exchange stay unsent";
    runTask(till->close());
}

TEST_F(LocalTillTest, AKeyThatNoLongerOpensTheDatabaseStopsTheOpening)
{
    enrol();
    // Creates the file under the first key, which the entry written further down replaces.
    runTask(open()->close());
    QFile file(folder + "/till-co-test.db");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An unencrypted SQLite file starts with these 16 bytes, the closing zero byte included, hence
    // the explicit length.
    EXPECT_NE(file.read(16), QByteArray("SQLite format 3\0", 16));
    file.close();

    // The replacement is well-formed base64 of 32 bytes, so what fails is opening the file with
    // it, not reading the entry.
    runTask(store->write(defaultStoreService, "pos.local.db_key", QString::fromLatin1(QByteArray(32, 'k').toBase64())));
    const std::size_t connections = head.connectionCount();
    EXPECT_EQ(failureOfOpening(), "StateError: The database key does not open this database");
    // The opening must stop at the database, before the till dials the Head.
    EXPECT_EQ(head.connectionCount(), connections);
}

TEST_F(LocalTillTest, WithTheHeadAwayTheTillStillOpensOnItsLocalData)
{
    enrol();
    head.setDown(true);
    const auto till = open();
    ASSERT_NE(till->sync(), nullptr);
    // With no exchange completed since opening, there is no figure to give; nullopt keeps that
    // apart from 0, which means nothing is left to send.
    EXPECT_EQ(till->sync()->unsent(), std::nullopt);
    // The terminal registers itself in the local database even though the Head cannot be reached.
    EXPECT_EQ(query(*till, "SELECT id FROM pos_terminals"), lines({"pos-5e11e5"}));
    runTask(till->close());
}

TEST_F(LocalTillTest, TheKioskAndTheTermsWorkOverTheTillAndAnAcceptanceStartsAnExchange)
{
    enrol();
    const auto till = open();
    settle();
    // Taken after settle(), so the exchanges of the opening are not counted and the one connection
    // more can only come from the acceptance.
    const std::size_t before = head.connectionCount();

    // Hides the scope constant of the same name for the rest of this test.
    const std::unique_ptr<LocalKiosk> kiosk = till->kiosk();
    EXPECT_EQ(kiosk->branchId(), QStringLiteral("b1"));
    const std::unique_ptr<TillTerms> terms = till->terms();
    runTask(terms->accept("p-c-ani", TermsLanguage::id));
    EXPECT_TRUE(spinUntil([&] { return head.connectionCount() == before + 1; }));
    settle();
    EXPECT_EQ(headRows({"terms_till_accepted"}).size(), 1u);
    runTask(till->close());
}

} // namespace
} // namespace kuvra::testing
