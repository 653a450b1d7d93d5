/*
 * Puts a page on a stack in an offscreen window, with the backend, clock, store and position
 * source replaced by test ones, and lets a test wait until it has loaded. Loading is judged by the
 * widget named "watched": show, top and reloaded all spin the event loop until it shows something
 * other than progress. The window and stack made by show are used by the other helpers, so show
 * must run first.
 */
#include "manager_screen.h"

#include "attendance_stores.h"

#include "attendance/ports/attendance_clock.h"
#include "attendance/store/key_value_store.h"

#include "core/providers/provider_scope.h"
#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "ui/molecules/app_snack_bar.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace kuvra::testing {

void ManagerScreen::show(QWidget *root)
{
    window = themedWindow(QSize(480, 800));
    auto scope = ProviderContainer::create();
    scope->overrideWithValue(attendanceBackendProvider, backend);
    scope->overrideWithValue(attendanceClockProvider, std::static_pointer_cast<Clock>(clock));
    scope->overrideWithValue(attendanceStoreProvider, std::static_pointer_cast<KeyValueStore>(std::make_shared<MemoryStore>()));
    // With no source set, the provider is left as it is.
    if (source)
        scope->overrideWithValue(positionSourceProvider, std::static_pointer_cast<PositionSource>(source));
    // The scope is attached before the stack is made, so the page is already under the overrides
    // when it is put in the window.
    ProviderScope::attach(window.get(), scope);
    stack = new PageStack(root, window.get());
    stack->resize(window->size());
    window->show();
    EXPECT_TRUE(spinUntil([&] { return settled(root); }));
}

QWidget *ManagerScreen::top()
{
    QWidget *page = stack->top();
    EXPECT_TRUE(spinUntil([&] {
        // A page without a watched part has nothing to load and is ready once visible.
        return page->isVisible() && (!page->findChild<QWidget *>(QStringLiteral("watched")) || settled(page));
    }));
    return page;
}

bool ManagerScreen::settled(const QWidget *page)
{
    const auto *watched = page->findChild<QWidget *>(QStringLiteral("watched"));
    if (!watched || !watched->isVisible())
        return false;
    // Shown: the failure panel or what the page built, not the progress indicator.
    for (const QWidget *shown : watched->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (shown->isVisible() && !shown->property("watchedProgress").toBool())
            return true;
    }
    return false;
}

bool ManagerScreen::failed(const QWidget *page) { return visible<QWidget>(page, "watchedFailure"); }

bool ManagerScreen::reloaded(const QWidget *page, const QString &name, std::size_t count)
{
    if (!far.waitFor(name, count))
        return false;
    // The answer travels back over the link before the view shows it.
    for (int round = 0; round < 20; ++round)
        QApplication::processEvents();
    return spinUntil([&] { return settled(page); });
}

std::vector<nlohmann::json> ManagerScreen::sent(const QString &name) const
{
    std::vector<nlohmann::json> arguments;
    for (const ReceivedCall &call : far.received(name))
        arguments.push_back(call.arguments);
    return arguments;
}

QString ManagerScreen::snackBar() const
{
    const AppSnackBar *bar = currentAppSnackBar(window.get());
    return bar ? bar->message() : QString();
}

} // namespace kuvra::testing
