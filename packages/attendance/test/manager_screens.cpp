/*
 * Puts a page under test on a stack whose providers lead to the test Head, and judges from the
 * page's watched view when a load has ended. start makes the backend and providers, shows the page
 * and spins until it settles, so later queries see an outcome. top waits in the same way for a
 * page opened afterwards.
 */
#include "manager_screens.h"

#include "attendance_stores.h"

#include "attendance/ports/attendance_clock.h"
#include "attendance/store/key_value_store.h"

#include "core/i18n/language.h"

namespace kuvra::testing {

void ManagerScreens::start(QWidget *root, bool canManage)
{
    backend = far.backend<AttendanceBackend>(canManage);
    auto providers = ProviderContainer::create();
    providers->overrideWithValue(attendanceBackendProvider, backend);
    providers->overrideWithValue<Clock>(attendanceClockProvider, clock);
    providers->overrideWithValue<KeyValueStore>(attendanceStoreProvider, std::make_shared<MemoryStore>());
    // A position source reaches the pages only if the test sets source before start; setting it
    // later changes no provider.
    if (source)
        providers->overrideWithValue<PositionSource>(positionSourceProvider, source);
    show(root, providers);
    EXPECT_TRUE(spinUntil([&] { return settled(root); }));
}

QWidget *ManagerScreens::top()
{
    QWidget *page = stack->top();
    // A page without a watched view counts as ready once it is visible.
    EXPECT_TRUE(spinUntil([&] {
        return page->isVisible() && (!page->findChild<QWidget *>(QStringLiteral("watched")) || settled(page));
    }));
    return page;
}

bool ManagerScreens::settled(const QWidget *page)
{
    const auto *watched = page->findChild<QWidget *>(QStringLiteral("watched"));
    if (!watched || !watched->isVisible())
        return false;
    // A child without the watchedProgress property reads as false, so a shown child counts as an
    // outcome unless it is marked as progress.
    for (const QWidget *shown : watched->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (shown->isVisible() && !shown->property("watchedProgress").toBool())
            return true;
    }
    return false;
}

bool ManagerScreens::failed(const QWidget *page) { return visible<QWidget>(page, "watchedFailure"); }

std::vector<Json> ManagerScreens::sent(const QString &name) const
{
    std::vector<Json> arguments;
    for (const ReceivedCall &call : far.received(name))
        arguments.push_back(call.arguments);
    return arguments;
}

QString ManagerScreens::say(const char *indonesian, const char *english)
{
    return QString::fromUtf8(appLanguage() == Language::english ? english : indonesian);
}

} // namespace kuvra::testing
