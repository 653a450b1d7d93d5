#include "core/routing/app_router.h"
#include "core/routing/router_refresh.h"

#include "support/failure_message.h"
#include "sync/errors.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kuvra {
namespace {

using testing::failureMessage;

// A page that runs a hook when it is first shown, as pages that start work on showing do.
class HookPage final : public QWidget {
public:
    explicit HookPage(std::function<void()> onShown) : onShown_(std::move(onShown)) {}

protected:
    void showEvent(QShowEvent *) override
    {
        if (onShown_)
            std::exchange(onShown_, nullptr)();
    }

private:
    std::function<void()> onShown_;
};

// Three screens, two of them guarded by one flag as the till guards its screens: "/locked" until
// unlocked, then "/home"; "/about" is open either way.
struct Gate {
    bool unlocked = false;
    int built = 0;
    std::function<void()> onLockedShown;
    RouterRefresh refresh;

    QList<AppRoute> routes()
    {
        // The locked page reads the hook when it is made, so a test may set it later.
        auto page = [this](bool locked) {
            return [this, locked]() -> QWidget * {
                ++built;
                return new HookPage(locked ? onLockedShown : nullptr);
            };
        };
        return {{"/locked", "locked", page(true)}, {"/home", "home", page(false)}, {"/about", "about", page(false)}};
    }

    AppRedirect redirect()
    {
        return [this](const QString &path) -> std::optional<QString> {
            // Like the till's guard, it leaves paths of others alone.
            if (path != "/locked" && path != "/home")
                return std::nullopt;
            const QString wanted = unlocked ? "/home" : "/locked";
            return path == wanted ? std::nullopt : std::optional<QString>(wanted);
        };
    }
};

void deleteLeftPages() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(AppRouter, GoesThroughTheRedirectAndMakesAFreshPageOnEachEntry)
{
    Gate gate;
    AppRouter router(gate.routes(), "/home", gate.redirect(), &gate.refresh);
    router.show();
    EXPECT_EQ(router.location(), "/locked");
    EXPECT_EQ(router.routeName(), "locked");
    EXPECT_EQ(router.page()->objectName(), "locked");
    EXPECT_EQ(router.count(), 1);

    QPointer<QWidget> locked = router.page();
    router.go("/about");
    EXPECT_EQ(router.location(), "/about");
    EXPECT_TRUE(locked) << "deleted later, from the event loop";
    EXPECT_TRUE(locked->isHidden());
    deleteLeftPages();
    EXPECT_FALSE(locked);
    EXPECT_EQ(router.count(), 1);

    router.go("/locked");
    EXPECT_NE(router.page(), nullptr);
    EXPECT_EQ(gate.built, 3) << "the locked page again, made anew";
    router.go("/locked");
    EXPECT_EQ(gate.built, 3) << "going where it is changes nothing";
}

TEST(AppRouter, RefreshRunsTheRedirectAgainAndUnknownPathsAreRefused)
{
    Gate gate;
    AppRouter router(gate.routes(), "/locked", gate.redirect(), &gate.refresh);
    QStringList seen;
    QObject::connect(&router, &AppRouter::locationChanged, [&](const QString &at) { seen << at; });

    gate.refresh.notifyListeners();
    EXPECT_EQ(router.location(), "/locked");
    gate.unlocked = true;
    gate.refresh.notifyListeners();
    EXPECT_EQ(router.location(), "/home");
    EXPECT_EQ(seen, QStringList{"/home"});

    EXPECT_EQ(failureMessage<ArgumentError>([&] { router.go("/nowhere"); }), "No route for the path");
    EXPECT_EQ(router.location(), "/home") << "a refused path leaves the router where it was";

    const std::string circle = failureMessage<StateError>([] {
        AppRouter circling({{"/a", "a", [] { return new QWidget; }}}, "/a",
                           [](const QString &path) { return std::optional<QString>(path == "/a" ? "/b" : "/a"); });
    });
    EXPECT_EQ(circle, "The redirect sends /a round in a circle");
}

TEST(AppRouter, APageWhoseShowingChangesTheStateIsLeftOnceItIsInPlace)
{
    Gate gate;
    std::unique_ptr<AppRouter> router;
    // The locked page unlocks at once, as the device gate does with a registry that answers at once.
    gate.onLockedShown = [&] {
        gate.unlocked = true;
        gate.refresh.notifyListeners();
    };
    router = std::make_unique<AppRouter>(gate.routes(), "/about", gate.redirect(), &gate.refresh);
    router->show();
    router->go("/locked");
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(router->count(), 1);
    EXPECT_TRUE(router->currentWidget() == router->page());
    EXPECT_TRUE(router->page()->isVisible());
    deleteLeftPages();
    EXPECT_EQ(router->findChildren<HookPage *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

} // namespace
} // namespace kuvra
