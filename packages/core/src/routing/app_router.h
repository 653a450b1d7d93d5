#pragma once

#include <QList>
#include <QStackedWidget>
#include <QString>

#include <functional>
#include <optional>

namespace kuvra {

class RouterRefresh;

// One screen of the router: its path, its name, and how to make its page. A page is made anew
// each time its route is entered, so a fresh visit starts from a fresh state.
struct AppRoute {
    QString path;
    QString name;
    std::function<QWidget *()> build;
};

// Given the path about to be shown, the path to show instead, or none to show it.
using AppRedirect = std::function<std::optional<QString>(const QString &path)>;

// A URL-path router over a stacked widget: shows one page, the page of the route at its
// location. The redirect runs on every go() and on every notice of the refresh notifier, so
// screens never navigate themselves: they change what the redirect reads.
//
// A page that is left is hidden at once and deleted later, from the event loop: it may be the
// one whose code (a key press, a coroutine that just resumed) led to the change. A navigation
// asked while one is being made (a page whose first showing changes the state) is made right
// after it.
class AppRouter final : public QStackedWidget {
    Q_OBJECT
public:
    // Goes to initialLocation at once, through the redirect. refresh may be null.
    AppRouter(QList<AppRoute> routes, const QString &initialLocation, AppRedirect redirect,
              RouterRefresh *refresh = nullptr, QWidget *parent = nullptr);
    ~AppRouter() override;

    // Shows the page of path, or of where the redirect sends it. Fails with an ArgumentError
    // when that path has no route, and then stays where it was.
    void go(const QString &path);

    const QString &location() const { return location_; }
    // The name of the route shown.
    QString routeName() const;
    QWidget *page() const { return page_; }

signals:
    void locationChanged(const QString &location);

private:
    // Where path ends after the redirects. Fails with a StateError on a redirect loop.
    QString resolve(const QString &path) const;
    const AppRoute *routeOf(const QString &path) const;
    void enter(const QString &path);
    void refresh();

    QList<AppRoute> routes_;
    AppRedirect redirect_;
    QString location_;
    QWidget *page_ = nullptr;
    bool navigating_ = false;
    std::optional<QString> queued_;
};

} // namespace kuvra
