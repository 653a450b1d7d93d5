// Replication exchanges between a till's encrypted replica and the test Head's sync peer, over
// TCP and through the test relay: what moves in each round, the peer's faults, the offer's rules,
// and random histories that must converge.
#include "exchange_fixture.h"
#include "sync_store_fixture.h"

#include "head/sync_peer.h"
#include "head/test_head.h"
#include "support/run_task.h"
#include "sync/errors.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::ExchangeTill;
using testing::expectedTables;
using testing::HeadConnection;
using testing::ManualClock;
using testing::note;
using testing::product;
using testing::runTask;
using testing::SyncPeer;
using testing::TestCompany;
using testing::TestDevice;
using testing::TestHead;
using testing::TestRelay;

const SyncScope kiosk = SyncScope::kiosk("b1");
const SyncScope branch = SyncScope::branch("b1");

std::map<RowKey, SyncColumns> settingsRows(int count)
{
    std::map<RowKey, SyncColumns> rows;
    for (int i = 0; i < count; ++i)
        rows[RowKey{"settings", QString("s%1").arg(i, 5, 10, QChar('0'))}] = {{"value", QString("v%1").arg(i)}};
    return rows;
}

class ExchangeTest : public ::testing::Test {
protected:
    ExchangeTest() : staff2(testing::secondStaff(company)), peer(company, testing::tillManifest())
    {
        peer.scopes = {SyncScope::company(), branch, kiosk};
        peer.know(staff2);
        head.sync = &peer;
    }

    QString path(const char *name) const { return dir.filePath(name); }
    std::int64_t now() const { return clock.nowMs(); }

    // The Head's data before the till first comes: a company snapshot of 4500 rows, products
    // from the company head and notes from the head and another till.
    void seedPeer()
    {
        peer.seed(SyncScope::company(), company.head, settingsRows(4500), now());
        peer.write(company.head, branch, {product("p1", "Tea", 5000), product("p2", "Rice", 12000)}, now());
        peer.write(company.head, kiosk, {note("n-head", "from head")}, now());
        peer.write(staff2, kiosk, {note("n-other", "other till")}, now());
        peer.write(staff2, kiosk, {note("n-other", "other till, again"), note("n-other2", "second")}, now());
    }

    TestCompany company;
    ManualClock clock;
    QTemporaryDir dir;
    TestDevice staff2;
    SyncPeer peer;
    TestHead head{company, clock};
};

TEST_F(ExchangeTest, RoundsOverTcpMoveOnlyWhatIsNewAndEndWithTheSameRows)
{
    seedPeer();
    ExchangeTill till(company, clock, company.staff, path("till.db"));
    till.write(kiosk, {note("n-till", "rung up")});
    till.write(branch, {product("p1", "Tea, local price", 5500)});

    // 1. Certificates, the company snapshot, every foreign batch; the till's own two go up.
    const SyncResult first = till.exchangeOverTcp(head.port());
    EXPECT_EQ(first.installed, 1);
    EXPECT_EQ(first.applied, 4);
    EXPECT_EQ(first.duplicates, 0);
    EXPECT_EQ(first.sent, 2);
    EXPECT_TRUE(first.refusals.empty()) << first.refusals.front().reason;
    ASSERT_TRUE(head.nextConnection().waitForEnd()) << "the session is closed";
    EXPECT_EQ(first.touched, (std::set<QString>{"notes", "products", "settings"}));
    EXPECT_TRUE(till.directory().knownChainOf(staff2.id())) << "the chain came in \"certs\"";
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    EXPECT_EQ(peer.last().taken.size(), 2u);
    EXPECT_EQ(peer.last().deviceSent, 2);
    EXPECT_EQ(peer.last().deviceState.at("scopes"), nlohmann::json({"branch:b1", "company", "kiosk:b1"}));
    const std::vector<std::string> tables = till.appTables();
    EXPECT_EQ(tables.size(), 4500u + 2 + 4);
    EXPECT_EQ(tables, expectedTables(peer.rows()));

    // 2. Only what is new moves; batches the Head sends twice are counted as duplicates.
    peer.write(company.head, kiosk, {note("n-head", "edited at the head")}, now() + 1000);
    peer.write(staff2, branch, {product("p3", "Salt", 3000)}, now() + 1000);
    till.write(kiosk, {note("n-till2", "another sale")});
    peer.faults.duplicateBatches = true;
    const SyncResult second = till.exchangeOverTcp(head.port());
    peer.faults.duplicateBatches = false;
    ASSERT_TRUE(head.nextConnection().waitForEnd());
    EXPECT_EQ(second.installed, 0);
    EXPECT_EQ(second.applied, 2);
    EXPECT_EQ(second.duplicates, 2);
    EXPECT_EQ(second.sent, 1);
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    EXPECT_EQ(peer.last().taken.size(), 1u);
    EXPECT_EQ(till.appTables(), expectedTables(peer.rows()));

    // A Head that has nothing: the till passes on its published snapshot in frames of at most
    // 2000 rows and every batch it holds, each with the chain that checks it.
    {
        SyncPeer empty(company, testing::tillManifest());
        empty.scopes = peer.scopes;
        TestHead other(company, clock);
        other.sync = &empty;
        const SyncResult pushed = till.exchangeOverTcp(other.port());
        ASSERT_TRUE(other.nextConnection().waitForEnd());
        EXPECT_EQ(pushed.sent, 9);
        EXPECT_TRUE(empty.last().complaints.empty()) << empty.last().complaints.front();
        EXPECT_EQ(empty.last().rowFrames, (std::vector<std::size_t>{2000, 2000, 500}));
        ASSERT_EQ(empty.last().snapshots.size(), 1u);
        EXPECT_EQ(empty.last().taken.size(), 9u);
        EXPECT_EQ(expectedTables(empty.rows()), expectedTables(peer.rows()));
    }

    // 3. The Head compacts the kiosk scope; the till installs it, drops what it covers and keeps
    // the same rows.
    till.write(kiosk, {note("n-till3", "pushed before the cut")});
    ASSERT_TRUE(till.exchangeOverTcp(head.port()).refusals.empty());
    EXPECT_TRUE(head.nextConnection().waitForEnd());
    peer.compact(kiosk, company.head, now() + 2000);
    const SyncResult third = till.exchangeOverTcp(head.port());
    ASSERT_TRUE(head.nextConnection().waitForEnd());
    EXPECT_EQ(third.installed, 1);
    EXPECT_EQ(third.sent, 0);
    EXPECT_TRUE(third.refusals.empty()) << third.refusals.front().reason;
    EXPECT_TRUE(till.store().batchesIn(kiosk).empty());
    ASSERT_TRUE(till.store().snapshot(kiosk));
    EXPECT_EQ(till.appTables(), expectedTables(peer.rows()));

    // Writes after the cut still go up on top of it.
    till.write(kiosk, {note("n-till", "after the cut")});
    const SyncResult fourth = till.exchangeOverTcp(head.port());
    ASSERT_TRUE(head.nextConnection().waitForEnd());
    EXPECT_EQ(fourth.sent, 1);
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    EXPECT_EQ(till.appTables(), expectedTables(peer.rows()));
}

TEST_F(ExchangeTest, ThroughTheRelay)
{
    seedPeer();
    ExchangeTill till(company, clock, company.staff, path("till.db"));
    till.write(kiosk, {note("n-till", "rung up")});
    TestRelay relay;
    const QString point = company.secret.meetingPoint(QDateTime::currentDateTimeUtc());
    head.hostAt(relay, point);
    const SyncResult result = till.exchangeOver(runTask(till.openAtRelay(relay, point)));
    ASSERT_TRUE(head.nextConnection().waitForEnd());
    EXPECT_EQ(result.installed, 1);
    EXPECT_EQ(result.applied, 4);
    EXPECT_EQ(result.sent, 1);
    EXPECT_TRUE(peer.last().complaints.empty()) << peer.last().complaints.front();
    EXPECT_EQ(till.appTables(), expectedTables(peer.rows()));
}

} // namespace
} // namespace kuvra
