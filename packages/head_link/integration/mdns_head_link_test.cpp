// Runs under with_private_mdns.sh: a real avahi-daemon on a loopback-only network namespace.

#include "head_link/avahi_qt_poll.h"
#include "head_link/head_link.h"
#include "head_link/mdns_locator.h"

#include "fixtures/test_company.h"
#include "head/test_head.h"
#include "support/run_task.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>

#include <gtest/gtest.h>

#include <net/if.h>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;
using testing::TestCompany;
using testing::TestHead;

// Waits on a condition that never holds, so the event loop keeps running for the whole time. A
// plain sleep would also stop the Avahi traffic that runs on this loop.
void pause(std::chrono::milliseconds time)
{
    spinUntil([] { return false; }, time);
}

// Announces the test Head the way a Head on the local network would: its own host name bound
// to 127.0.0.1 (the daemon already names that address, so no reverse record), and the
// service on it.
class Announcement {
public:
    // Returns only once the daemon has confirmed the announcement, or throws, so a browse that
    // starts afterwards has something to find.
    explicit Announcement(quint16 port)
    {
        // The daemon may still be starting. A hundred tries with 100 ms between them allow it
        // about ten seconds.
        for (int attempt = 0; !client_ && attempt < 100; ++attempt) {
            int error = 0;
            client_ = avahi_client_new(poll_.api(), AvahiClientFlags(0), nullptr, nullptr, &error);
            if (!client_)
                pause(100ms);
        }
        if (!client_)
            throw std::runtime_error("The test's avahi-daemon never came");
        // Entries can be registered only with a running server, so the client must reach that
        // state before the group is filled.
        spinUntil([&] { return avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING; });
        group_ = avahi_entry_group_new(client_, &Announcement::onGroup, this);
        AvahiAddress address;
        avahi_address_parse("127.0.0.1", AVAHI_PROTO_INET, &address);
        const AvahiIfIndex lo = AvahiIfIndex(if_nametoindex("lo"));
        // Both entries go into one group on the loopback interface, and nothing is published until
        // the commit. The first negative result skips the remaining calls, so the client's last
        // error is the one reported.
        if (avahi_entry_group_add_address(group_, lo, AVAHI_PROTO_INET, AVAHI_PUBLISH_NO_REVERSE,
                                          "kuvra-test-head.local", &address) < 0 ||
            avahi_entry_group_add_service(group_, lo, AVAHI_PROTO_INET, AvahiPublishFlags(0), "Test Head",
                                          "_kuvra-head._tcp", nullptr, "kuvra-test-head.local", port,
                                          nullptr) < 0 ||
            avahi_entry_group_commit(group_) < 0) {
            throw std::runtime_error(avahi_strerror(avahi_client_errno(client_)));
        }
        if (!spinUntil([&] { return established_; }))
            throw std::runtime_error("The announcement was not established");
    }
    // Freeing the client also frees its entry group. This runs before the members are destroyed,
    // so poll_ is still there for the client to detach from.
    ~Announcement() { avahi_client_free(client_); }

private:
    // Avahi calls this from the event loop with the pointer given at group creation. It only sets
    // the flag that the constructor spins on.
    static void onGroup(AvahiEntryGroup *, AvahiEntryGroupState state, void *self)
    {
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED)
            static_cast<Announcement *>(self)->established_ = true;
    }

    AvahiQtPoll poll_;
    AvahiClient *client_ = nullptr;
    AvahiEntryGroup *group_ = nullptr;
    bool established_ = false;
};

TEST(MdnsHeadLink, FindsTheHeadAnnouncedOnTheLocalNetworkAndConnects)
{
    static const TestCompany company;
    TestHead head(company);
    // Declared after the head, so it is destroyed first and the service is withdrawn before its
    // port closes.
    Announcement announcement(head.port());

    auto locator = std::make_shared<MdnsHeadLocator>();
    HeadLinkOptions options;
    options.locators = QList<std::shared_ptr<HeadLocator>>{locator};
    HeadLink link(std::make_shared<P256SoftwareKey>(company.owner.key),
                  DeviceEnrolment(company.owner.chain, company.anchor, company.secret, {}), std::move(options));

    // The browse starts with the first connect and reports what it learns to later ones.
    QList<HeadCandidate> found;
    // An empty result only means nothing has been learned yet, so the test asks again, pausing to
    // let the browse progress.
    for (int attempt = 0; found.isEmpty() && attempt < 100; ++attempt) {
        found = testing::runTask(locator->find());
        if (found.isEmpty())
            pause(100ms);
    }
    ASSERT_EQ(found, (QList<HeadCandidate>{{"127.0.0.1", head.port()}}));

    auto session = testing::runTask(link.connect());
    EXPECT_EQ(session->peer().device, company.head.id());
    EXPECT_EQ(link.lastGood(), (HeadCandidate{"127.0.0.1", head.port()}));
    testing::runTask(session->close());
    testing::runTask(link.close());
    // The test still holds the locator, so it is closing the link, not destroying the locator,
    // that must end the browse.
    EXPECT_FALSE(locator->browsing());
}

} // namespace
} // namespace kuvra
