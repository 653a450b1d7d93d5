/*
 * Keeps one page on show, that of the current location. Both ways in, go() and the refresh notice,
 * first settle the path through the redirect and then hand it to enter(), which builds the new
 * page and retires the old. While enter() is at work, further requests wait in a single slot that
 * it empties at the end.
 */
#include "app_router.h"

#include "core/routing/router_refresh.h"
#include "sync/errors.h"

#include <QDebug>

#include <utility>

namespace kuvra {
namespace {

// More redirects than any guard chains: the redirect sends paths round in a circle.
constexpr int kMaxRedirects = 16;

} // namespace

AppRouter::AppRouter(QList<AppRoute> routes, const QString &initialLocation, AppRedirect redirect,
                     RouterRefresh *refresh, QWidget *parent)
    : QStackedWidget(parent), routes_(std::move(routes)), redirect_(std::move(redirect))
{
    if (refresh)
        connect(refresh, &ChangeNotifier::changed, this, &AppRouter::refresh);
    // The signal for this first entry has no listeners yet, and a failure here leaves the
    // constructor.
    go(initialLocation);
}

AppRouter::~AppRouter() = default;

QString AppRouter::routeName() const
{
    const AppRoute *route = routeOf(location_);
    return route ? route->name : QString();
}

const AppRoute *AppRouter::routeOf(const QString &path) const
{
    for (const AppRoute &route : routes_) {
        if (route.path == path)
            return &route;
    }
    return nullptr;
}

QString AppRouter::resolve(const QString &path) const
{
    QString at = path;
    for (int hops = 0; hops <= kMaxRedirects; ++hops) {
        const std::optional<QString> instead = redirect_ ? redirect_(at) : std::nullopt;
        // With a redirect from /home to /locked, the first pass moves on and the second, getting
        // none or the same path back, ends here.
        if (!instead || *instead == at)
            return at;
        at = *instead;
    }
    throw StateError("The redirect sends " + path.toStdString() + " round in a circle");
}

void AppRouter::go(const QString &path)
{
    const QString target = resolve(path);
    if (!routeOf(target))
        throw ArgumentError("No route for the path", "path", target.toStdString());
    // The route was checked above, so a bad path fails in its caller even now. A later request
    // replaces the one waiting.
    if (navigating_) {
        queued_ = target;
        return;
    }
    enter(target);
}

void AppRouter::refresh()
{
    if (navigating_) {
        // Run again once the page being shown is in place, with the state of that moment.
        if (!queued_)
            queued_ = QString();
        return;
    }
    // This runs from a signal, where an exception has no caller to handle it, so a failure is
    // logged and the page stays.
    try {
        const QString target = resolve(location_);
        if (!routeOf(target)) {
            qWarning() << "The redirect sends" << location_ << "to" << target << ", which has no route";
            return;
        }
        enter(target);
    } catch (const std::exception &e) {
        qWarning() << "The router could not follow a change:" << e.what();
    }
}

void AppRouter::enter(const QString &path)
{
    if (path == location_ && page_)
        return;
    const AppRoute *route = routeOf(path);
    navigating_ = true;
    QWidget *page = nullptr;
    try {
        page = route->build();
    } catch (...) {
        // Left set, the flag would make every later navigation wait for an entry that never ends.
        navigating_ = false;
        queued_.reset();
        throw;
    }
    // Page and location change before the page is shown, as showing it can run code that reads
    // them.
    QWidget *left = std::exchange(page_, page);
    location_ = path;
    page->setObjectName(page->objectName().isEmpty() ? route->name : page->objectName());
    addWidget(page);
    setCurrentWidget(page);
    if (left) {
        removeWidget(left);
        left->hide();
        left->deleteLater();
    }
    navigating_ = false;
    emit locationChanged(location_);

    if (std::optional<QString> next = std::exchange(queued_, std::nullopt)) {
        // An empty text asks for the redirect to run again where the router now is.
        if (next->isEmpty())
            refresh();
        else
            go(*next);
    }
}

} // namespace kuvra
