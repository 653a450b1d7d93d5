/*
 * Checks how address text is split into a host and a port, and that a locator over stored
 * addresses hands them out in order with its own default port.
 */
#include "head_link/head_locator.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;

TEST(HostAndPort, SplitsEveryFormOfAddress)
{
    struct Case {
        QString text;
        QString host;
        std::int64_t port;
    };
    // A port that is missing or no number gives 7474. Brackets come off only as a pair, so
    // "[fe80::1" stays whole, and several colons without brackets mean a bare IPv6 address, so
    // "fe80::1" does not become port 1. Too many digits stop at the largest 64-bit value instead
    // of overflowing.
    for (const Case &c : {
             Case{"10.0.0.5:9000", "10.0.0.5", 9000},
             Case{"10.0.0.5", "10.0.0.5", 7474},
             Case{"head.local:7500", "head.local", 7500},
             Case{"[fe80::1]:8000", "fe80::1", 8000},
             Case{"[fe80::1]", "fe80::1", 7474},
             Case{"[fe80::1]8000", "fe80::1", 7474},
             Case{"[fe80::1]:x", "fe80::1", 7474},
             Case{"fe80::1", "fe80::1", 7474},
             Case{"[fe80::1", "[fe80::1", 7474},
             Case{"10.0.0.5:abc", "10.0.0.5", 7474},
             Case{"10.0.0.5:", "10.0.0.5", 7474},
             Case{"10.0.0.5:80a", "10.0.0.5", 7474},
             // Numbers outside the port range stay as they are: the try fails, never another port.
             Case{"10.0.0.5:70000", "10.0.0.5", 70000},
             Case{"10.0.0.5:-1", "10.0.0.5", -1},
             Case{"10.0.0.5:65536", "10.0.0.5", 65536},
             Case{"10.0.0.5:99999999999999999999999", "10.0.0.5", std::numeric_limits<std::int64_t>::max()},
         }) {
        const HeadCandidate candidate = hostAndPort(c.text);
        EXPECT_EQ(candidate.host, c.host) << c.text.toStdString();
        EXPECT_EQ(candidate.port, c.port) << c.text.toStdString();
    }
}

TEST(EnrolledHosts, GivesTheStoredAddressesInOrderWithItsOwnDefaultPort)
{
    // The 7500 fills in only for the address without a port; 8000 and 9 stand as written.
    EnrolledHosts hosts({"10.0.0.5", "[fe80::1]:8000", "head.local:9"}, 7500);
    const QList<HeadCandidate> found = runTask(hosts.find());
    EXPECT_EQ(found, (QList<HeadCandidate>{{"10.0.0.5", 7500}, {"fe80::1", 8000}, {"head.local", 9}}));
    runTask(hosts.stop());
}

} // namespace
} // namespace kuvra
