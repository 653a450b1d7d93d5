#include "head_link/mdns_locator.h"

#include "sync/errors.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;

// A browse that the test drives: it records what the locator asks and plays events on demand.
struct ScriptedBrowse {
    QString type;
    bool failsToStart = false;
    int starts = 0;
    int stops = 0;
    int alive = 0;
    QStringList resolves;
    DnsSdEvents events;

    void found(const QString &name) { events.found(name); }
    void resolved(const QString &name, QStringList addresses, int port) { events.resolved(name, addresses, port); }
    void lost(const QString &name) { events.lost(name); }
};

class ScriptedBrowser final : public DnsSdBrowser {
public:
    explicit ScriptedBrowser(ScriptedBrowse &browse) : browse_(browse) { ++browse_.alive; }
    ~ScriptedBrowser() override { --browse_.alive; }

    void subscribe(DnsSdEvents events) override { browse_.events = std::move(events); }
    void start() override
    {
        ++browse_.starts;
        if (browse_.failsToStart)
            throw StateError("mDNS unavailable: Daemon not running");
    }
    void resolve(const QString &name) override { browse_.resolves.append(name); }
    void stop() override { ++browse_.stops; }

private:
    ScriptedBrowse &browse_;
};

DnsSdBrowserFactory factoryFor(ScriptedBrowse &browse)
{
    return [&browse](const QString &type) {
        browse.type = type;
        return std::make_unique<ScriptedBrowser>(browse);
    };
}

TEST(MdnsHeadLocator, StartsOnFirstFindAndFollowsFoundResolvedAndLostServices)
{
    ScriptedBrowse browse;
    MdnsHeadLocator locator(factoryFor(browse));
    EXPECT_EQ(browse.alive, 0); // nothing runs before the first find

    EXPECT_TRUE(runTask(locator.find()).isEmpty());
    EXPECT_EQ(browse.type, "_kuvra-head._tcp");
    EXPECT_EQ(browse.starts, 1);

    browse.found("Head A");
    EXPECT_EQ(browse.resolves, QStringList{"Head A"});
    // IPv6 first, then IPv4 as well: the IPv4 address is kept whatever the order.
    browse.resolved("Head A", {"fe80::1%eth0"}, 7474);
    EXPECT_EQ(runTask(locator.find()), (QList<HeadCandidate>{{"fe80::1%eth0", 7474}}));
    browse.resolved("Head A", {"fe80::1%eth0", "192.168.1.5"}, 7474);
    browse.found("Head B");
    browse.resolved("Head B", {"192.168.1.9", "fe80::9"}, 7500);
    browse.found("Head C");
    browse.resolved("Head C", {}, 7474); // no address: nothing to try
    EXPECT_EQ(runTask(locator.find()),
              (QList<HeadCandidate>{{"192.168.1.5", 7474}, {"192.168.1.9", 7500}}));

    // A new answer for a known service keeps its place; a lost one goes.
    browse.resolved("Head A", {"192.168.1.6"}, 7475);
    browse.lost("Head B");
    browse.lost("Head unknown");
    EXPECT_EQ(runTask(locator.find()), (QList<HeadCandidate>{{"192.168.1.6", 7475}}));
    EXPECT_EQ(browse.starts, 1); // the browse kept running across finds

    runTask(locator.stop());
    EXPECT_EQ(browse.stops, 1);
    EXPECT_EQ(browse.alive, 0);
    EXPECT_FALSE(locator.browsing());

    // After a stop nothing stale is offered, and the next find browses afresh.
    EXPECT_TRUE(runTask(locator.find()).isEmpty());
    EXPECT_EQ(browse.starts, 2);
}

TEST(MdnsHeadLocator, ABrowseThatCannotStartIsSilentAndTriedAgainOnTheNextFind)
{
    ScriptedBrowse browse;
    browse.failsToStart = true;
    MdnsHeadLocator locator(factoryFor(browse));
    EXPECT_TRUE(runTask(locator.find()).isEmpty());
    EXPECT_EQ(browse.stops, 1);
    EXPECT_EQ(browse.alive, 0);
    EXPECT_FALSE(locator.browsing());

    browse.failsToStart = false;
    EXPECT_TRUE(runTask(locator.find()).isEmpty());
    EXPECT_EQ(browse.starts, 2);
    EXPECT_TRUE(locator.browsing());
}

TEST(MdnsHeadLocator, DroppingTheLocatorEndsItsBrowse)
{
    ScriptedBrowse browse;
    {
        MdnsHeadLocator locator(factoryFor(browse));
        runTask(locator.find());
        EXPECT_EQ(browse.alive, 1);
    }
    EXPECT_EQ(browse.stops, 1);
    EXPECT_EQ(browse.alive, 0);
}

// Whatever the machine has (a daemon or none), the real browser never makes find fail.
TEST(MdnsHeadLocator, TheAvahiBrowseNeverFailsAFind)
{
    MdnsHeadLocator locator;
    EXPECT_NO_THROW(runTask(locator.find()));
    runTask(locator.stop());
    EXPECT_FALSE(locator.browsing());
}

} // namespace
} // namespace kuvra
