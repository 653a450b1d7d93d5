/*
 * Checks the rig's link from the outside: it stays closed until a call or a reconnect needs it,
 * then reaches the scripted Head and passes on what it learns through callbacks. Answers are set
 * before the link is used, and the rig records both the calls and the callback values.
 */
#include "kuvra_people/link_for.h"

#include "people_rig.h"

#include "head_link/head_link.h"
#include "support/run_task.h"
#include "sync/bytes.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using people_test::company;
using people_test::Json;
using people_test::PeopleRig;
using testing::runTask;
using testing::spinUntil;

TEST(LinkFor, IsNotOpenedUntilUsedThenReachesTheEnrolledHost)
{
    PeopleRig rig;
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.head.connectionCount(), 0u);
    EXPECT_FALSE(rig.link->connected());
    EXPECT_EQ(rig.link->link().enrolment().hosts(), rig.state().enrolment().hosts());
    EXPECT_FALSE(rig.link->link().preferRelay());

    rig.answer("people.list", Json{{"people", Json::array()}});
    EXPECT_EQ(runTask(rig.link->call("people.list")), (Json{{"people", Json::array()}}));
    EXPECT_EQ(rig.head.connectionCount(), 1u);
}

TEST(LinkFor, ReportsTheWalletAndANewerSecretToItsCallbacks)
{
    PeopleRig rig(QList<RelayToken>{});
    rig.answer("relay.tokens", Json{{"tokens", TokenWallet::encode(company().tokens)}});
    rig.answer("head.info", Json{{"secret", company().nextSecret.generation()}});
    // The secret arrives in two steps: "head.info" names only a generation, and "head.secret"
    // delivers the secret of that generation. The rig started without tokens, so those reported
    // below came from "relay.tokens".
    rig.answer("head.secret", Json{{"generation", company().nextSecret.generation()},
                                   {"secret", bytes::toBase64UrlText(company().nextSecret.secret())}});
    runTask(rig.link->reconnect());
    ASSERT_TRUE(spinUntil([&] { return !rig.tokenChanges.isEmpty() && !rig.enrolments.isEmpty(); }));
    EXPECT_EQ(rig.tokenChanges.last(), company().tokens);
    EXPECT_EQ(rig.enrolments.last().secret(), company().nextSecret);
    EXPECT_EQ(rig.argumentsOf("relay.tokens").front(), (Json{{"count", 20}}));
}

} // namespace
} // namespace kuvra
