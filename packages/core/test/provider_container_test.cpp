/*
 * Exercises a tree of provider containers: values are made on first read, shared from root to
 * child, replaced per scope by overrides and released with their container. The later part hangs
 * containers on widgets with ProviderScope::attach and finds them again by walking up the parents.
 * Identity is checked by comparing the shared pointers or container addresses, and failures by the
 * type of exception.
 */
#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace kuvra {
namespace {

struct Counter {
    int made = 0;
};
const Provider<Counter> counterProvider(QStringLiteral("counterProvider"),
                                        [](ProviderContainer &) { return std::make_shared<Counter>(); });

struct Backend {
    QString name;
};
// Has no value of its own; the given text becomes the whole message of the error when no scope
// overrides it.
const Provider<Backend> backendProvider =
    requiredProvider<Backend>(QStringLiteral("backendProvider"), "The host must override backendProvider");

// Made from the backend of whichever scope holds it.
struct Page {
    std::shared_ptr<Backend> backend;
};
const Provider<Page> pageProvider(QStringLiteral("pageProvider"), [](ProviderContainer &c) {
    return std::make_shared<Page>(Page{c.read(backendProvider)});
});

TEST(ProviderContainer, MakesLazilyOnceAndSharesWithChildScopes)
{
    auto root = ProviderContainer::create();
    auto child = root->child();
    // The first read goes through the child, yet the root then returns the same object, so the
    // value is shared upwards.
    auto a = child->read(counterProvider);
    a->made++;
    EXPECT_EQ(root->read(counterProvider), a);
    EXPECT_EQ(root->get(counterProvider).made, 1);
    // The old object is still held by a, so the new one cannot land on its address and the
    // comparison is reliable.
    root->invalidate(counterProvider);
    EXPECT_NE(root->read(counterProvider), a);
}

TEST(ProviderContainer, ScopeOverridesStayInTheirScope)
{
    auto root = ProviderContainer::create();
    auto leave = root->child();
    auto expense = root->child();
    leave->overrideWithValue(backendProvider, std::make_shared<Backend>(Backend{QStringLiteral("leave")}));
    // Overriding the page here as well makes leave its holder, so the factory reads the backend
    // set just above and not the root's, which throws.
    leave->overrideWith(pageProvider, [](ProviderContainer &c) { return std::make_shared<Page>(Page{c.read(backendProvider)}); });
    expense->overrideWithValue(backendProvider, std::make_shared<Backend>(Backend{QStringLiteral("expense")}));
    EXPECT_EQ(leave->get(pageProvider).backend->name, QStringLiteral("leave"));
    EXPECT_EQ(expense->get(backendProvider).name, QStringLiteral("expense"));
    try {
        root->read(backendProvider);
        FAIL();
    } catch (const UnimplementedError &e) {
        EXPECT_EQ(e.message(), "The host must override backendProvider");
    }
}

TEST(ProviderContainer, OverridingDropsAnEarlierValueAndReleasesNewestFirst)
{
    // Declared before the providers and the container, because the destructors of the tracked
    // values write to it.
    std::vector<QString> released;
    struct Tracked {
        Tracked(std::vector<QString> *l, QString n) : log(l), name(std::move(n)) {}
        ~Tracked() { log->push_back(name); }
        std::vector<QString> *log;
        QString name;
    };
    const Provider<Tracked> first(QStringLiteral("first"), [&](ProviderContainer &) {
        return std::make_shared<Tracked>(&released, QStringLiteral("first"));
    });
    const Provider<Tracked> second(QStringLiteral("second"), [&](ProviderContainer &c) {
        // The result is dropped, so only the container keeps first alive and the release order is
        // the container's own.
        c.read(first);
        return std::make_shared<Tracked>(&released, QStringLiteral("second"));
    });
    {
        auto root = ProviderContainer::create();
        // Reading second makes first on the way, so first is finished earlier and must be released
        // later.
        root->read(second);
    }
    EXPECT_EQ(released, (std::vector<QString>{QStringLiteral("second"), QStringLiteral("first")}));
}

TEST(ProviderContainer, AProviderThatReadsItselfFails)
{
    struct Loop {};
    // The factory needs the address of the provider it belongs to, so it goes through this
    // pointer, which is filled after construction and before the first read.
    static const Provider<Loop> *self = nullptr;
    const Provider<Loop> loop(QStringLiteral("loopProvider"), [](ProviderContainer &c) { return c.read(*self); });
    self = &loop;
    auto root = ProviderContainer::create();
    EXPECT_THROW(root->read(loop), StateError);
}

TEST(ProviderScope, PagesFindTheNearestScopeAbove)
{
    auto root = ProviderContainer::create();
    QWidget window;
    ProviderScope::attach(&window, root);
    auto *page = new QWidget(&window);
    auto *button = new QWidget(page);
    EXPECT_EQ(&ProviderScope::of(button), root.get());

    auto pageScope = root->child();
    pageScope->overrideWithValue(backendProvider, std::make_shared<Backend>(Backend{QStringLiteral("people")}));
    // The button now finds the page's scope first, while the window, which lies above the page,
    // still finds the root.
    ProviderScope::attach(page, pageScope);
    EXPECT_EQ(ProviderScope::of(button).get(backendProvider).name, QStringLiteral("people"));
    EXPECT_EQ(&ProviderScope::of(&window), root.get());

    // Has neither a parent nor a scope, so the search ends with nothing found.
    QWidget stray;
    EXPECT_THROW(ProviderScope::of(&stray), StateError);
}

} // namespace
} // namespace kuvra
