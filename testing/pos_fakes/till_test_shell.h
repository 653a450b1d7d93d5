#pragma once

#include "pos_fakes/fake_till.h"

#include "core/routing/app_router.h"
#include "core/routing/router_refresh.h"

#include <QWidget>

#include <memory>

namespace kuvra::testing {

// The sales screens on a router, wired as the till wires them, over a FakeTill: the module's
// routes, the guard of the session and the ready flag, and a refresh whenever either changes.
// The window is drawn in the till's light theme, at a till's size, and shown.
class TillTestShell {
public:
    explicit TillTestShell(FakeTill &till, QSize size = QSize(1024, 720));
    ~TillTestShell();

    AppRouter &router() const { return *router_; }
    QString path() const { return router_->location(); }
    QWidget *window() const { return window_.get(); }

    // The widget named name on the page shown, or null.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        return router_->page() ? router_->page()->findChild<T *>(name) : nullptr;
    }

    // Runs what the event loop has queued: shows widgets added to a shown page, deletes pages left.
    static void settle();
    // Saves what the window shows as name.png, for review by eye, in $KUVRA_SCREENSHOT_DIR, else
    // in "screenshots" beside the test program (in the build folder). Gives the file's path.
    QString screenshot(const QString &name) const { return saveScreenshot(window_.get(), name); }
    static QString saveScreenshot(QWidget *window, const QString &name);

private:
    FakeTill &till_;
    std::unique_ptr<QWidget> window_;
    RouterRefresh refresh_;
    AppRouter *router_;
};

} // namespace kuvra::testing
