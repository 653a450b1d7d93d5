/*
 * Checks that a link has one catalog opening shared by all who ask for it, and that CatalogScope
 * shows its page over that same repository. SectionHead plays the Head and scripts the
 * "pos.branches" calls, so their number tells how often a catalog was really opened. The catalogOf
 * tests cover sharing, failure and a forced renewal. The scope tests place a CatalogScope in a
 * window with a provider container and follow its state from opening to failed or open.
 */
#include "person/catalog_link.h"

#include "catalog/ports/catalog_repository.h"
#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "section_head/section_head.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace kuvra {
namespace {

using nlohmann::json;
using testing::runTask;
using testing::SectionHead;
using testing::spinUntil;

const json branches = json::array({{{"id", "b1"}, {"name", "Kemang"}}, {{"id", "b2"}, {"name", "Depok"}}});

// The rig's link, handed out as the workspace hands out its link.
std::shared_ptr<ShellLink> shared(SectionHead &rig)
{
    // The deleter does nothing because the rig owns the link, so the pointer must not be used
    // after the rig is gone. Each test calls this once and passes the same pointer on.
    return std::shared_ptr<ShellLink>(&rig.link(), [](ShellLink *) {});
}

TEST(CatalogOf, EveryPageOfALinkWaitsOnOneOpening)
{
    SectionHead rig;
    auto link = shared(rig);
    rig.answer("pos.branches", branches);
    // Holding the answer keeps the opening unfinished while both pages ask for the catalog.
    rig.hold("pos.branches");

    PendingCatalog first = catalogOf(link);
    PendingCatalog second = catalogOf(link);
    ASSERT_TRUE(rig.waitFor("pos.branches", 1));
    rig.releaseWith("pos.branches", 0, branches);

    const auto a = runTask(first.wait());
    const auto b = runTask(second.wait());
    // The same pointer, not just equal contents; the later request gets it too, without a second
    // call.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->branches().size(), 2);
    EXPECT_EQ(runTask(catalogOf(link).wait()), a);
    EXPECT_EQ(rig.received("pos.branches").size(), 1u);
}

// The refusal is used up by the first opening. The second must call again and get the branches,
// which it could not do if the failed opening were remembered.
TEST(CatalogOf, AFailedOpeningReachesItsWaitersAndIsForgotten)
{
    SectionHead rig;
    auto link = shared(rig);
    rig.refuse("pos.branches", "forbidden", "Owners only");
    rig.thenAnswer("pos.branches", branches);

    try {
        runTask(catalogOf(link).wait());
        ADD_FAILURE() << "opened over a refusal";
    } catch (const CallFailed &failure) {
        EXPECT_EQ(failure.code(), "forbidden");
    }
    const auto repository = runTask(catalogOf(link).wait());
    EXPECT_EQ(repository->branches().size(), 2);
    EXPECT_EQ(rig.received("pos.branches").size(), 2u);
}

TEST(CatalogOf, AgainOpensAnewAndKeepsTheNewOne)
{
    SectionHead rig;
    auto link = shared(rig);
    rig.answer("pos.branches", branches);
    const auto first = runTask(catalogOf(link).wait());
    const auto renewed = runTask(catalogOf(link, true).wait());
    // first is still held here, so a new repository cannot happen to have its address.
    EXPECT_NE(first, renewed);
    EXPECT_EQ(runTask(catalogOf(link).wait()), renewed);
}

class CatalogScopeTest : public testing::InBothLanguages {};

// Runs the scope through a refusal to the failed state, then through a click to the open page.
TEST_P(CatalogScopeTest, FailureOffersTryAgainWhichOpensAgainAndShowsThePageOverTheRepository)
{
    SectionHead rig;
    auto link = shared(rig);
    rig.refuse("pos.branches", "unavailable", "Starting");
    rig.thenAnswer("pos.branches", branches);

    auto window = testing::themedWindow();
    // The container is attached to the window, which becomes the scope's parent before it is
    // shown.
    ProviderScope::attach(window.get(), ProviderContainer::create());
    std::shared_ptr<CatalogRepository> seen;
    // Builds the page and records which repository the scope's own container provides; seen stays
    // null until then.
    auto *scope = new CatalogScope(link, [&](ProviderContainer &container) {
        seen = container.read(catalogRepositoryProvider);
        return new QLabel(QStringLiteral("catalog page"));
    });
    scope->setParent(window.get());
    window->show();
    scope->show();
    // The refusal has not been handled yet, so the scope is still opening right after it is shown.
    EXPECT_EQ(scope->state(), CatalogScope::State::opening);

    ASSERT_TRUE(spinUntil([&] { return scope->state() == CatalogScope::State::failed; }));
    EXPECT_EQ(testing::textOf(scope, "text"),
              say("Kepala toko tidak terjangkau. Mencoba lagi…", "Can't reach the head. Trying again…"));
    EXPECT_EQ(rig.received("pos.branches").size(), 1u) << "the scope opens again only when asked";

    testing::clickOn(scope, "catalogTryAgain");
    ASSERT_TRUE(spinUntil([&] { return scope->state() == CatalogScope::State::open; }));
    ASSERT_NE(seen, nullptr);
    // The scope provides the link's shared repository, not one of its own.
    EXPECT_EQ(seen, runTask(catalogOf(link).wait()));
    EXPECT_TRUE(scope->child()->isVisible());
}

// A second page over a link whose catalog is open already, made before it is placed in the
// window, as a page opened from the More page is.
TEST(CatalogScope, ShowsThePageOfACatalogOpenAlready)
{
    SectionHead rig;
    auto link = shared(rig);
    rig.answer("pos.branches", branches);
    // Opens the catalog before the scope exists, so the count below must stay at this one call.
    const auto repository = runTask(catalogOf(link).wait());

    auto window = testing::themedWindow();
    ProviderScope::attach(window.get(), ProviderContainer::create());
    std::shared_ptr<CatalogRepository> seen;
    auto *scope = new CatalogScope(link, [&](ProviderContainer &container) {
        seen = container.read(catalogRepositoryProvider);
        return new QLabel(QStringLiteral("sales page"));
    });
    scope->setParent(window.get());
    window->show();
    scope->show();
    // Waited for rather than checked at once, so the scope may become open in a later turn of the
    // event loop.
    ASSERT_TRUE(spinUntil([&] { return scope->state() == CatalogScope::State::open; }));
    EXPECT_EQ(seen, repository);
    EXPECT_EQ(rig.received("pos.branches").size(), 1u);
}

// Gives the TEST_P above its languages to run in.
KUVRA_BOTH_LANGUAGES(CatalogScopeTest);

} // namespace
} // namespace kuvra
