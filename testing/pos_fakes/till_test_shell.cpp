/*
 * Shows the till's real pages in a window for widget tests, on top of the state held by a
 * FakeTill. The constructor sets up fonts, style and theme, turns the till's routes into page
 * builders and starts a router at the PIN page. Session and device changes both feed one notifier,
 * which the router gets together with a redirect that reads the current state. Later steps call
 * settle to let pending events and deletions finish.
 */
#include "pos_fakes/till_test_shell.h"

#include "pos/application/pos_device_controller.h"
#include "pos/application/pos_session_controller.h"
#include "pos/presentation/pages/cashier_pin_page.h"
#include "pos/presentation/pages/device_gate_page.h"
#include "pos/presentation/pages/open_session_page.h"
#include "pos/presentation/pages/pos_page.h"
#include "pos/shell/pos_routes.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>

namespace kuvra::testing {

TillTestShell::TillTestShell(FakeTill &till, QSize size) : till_(till), window_(std::make_unique<QWidget>())
{
    registerAppFonts();
    // The style belongs to the whole application, so a second shell in the same process keeps the
    // one already installed. QApplication takes ownership of the new style.
    if (!qobject_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    applyTheme(window_.get(), BrandThemeMaterialX::light());
    window_->resize(size);

    // The builders run later, when a route is shown, so each keeps its own share of the container
    // that the pages work on.
    std::shared_ptr<ProviderContainer> container = till.container;
    QList<AppRoute> routes;
    for (const PosRoute &route : posRoutes()) {
        // A route whose screen has no page below still gets a builder, which gives an empty
        // widget.
        std::function<QWidget *()> build = [] { return new QWidget; };
        if (route.screen == PosScreen::deviceGate)
            build = [container] { return new DeviceGatePage(*container); };
        else if (route.screen == PosScreen::pin)
            build = [container] { return new CashierPinPage(*container); };
        else if (route.screen == PosScreen::openShift)
            build = [container] { return new OpenSessionPage(*container); };
        else if (route.screen == PosScreen::register_)
            build = [container] { return new PosPage(container); };
        routes.append({route.path, route.name, build});
    }
    PosSessionController &session = till.get(posSessionProvider);
    PosDeviceReady &ready = till.get(posDeviceReadyProvider);
    QObject::connect(&session, &ChangeNotifier::changed, &refresh_, &ChangeNotifier::notifyListeners);
    QObject::connect(&ready, &ChangeNotifier::changed, &refresh_, &ChangeNotifier::notifyListeners);
    // Session and readiness are read anew at each call, so the redirect follows the state of that
    // moment. Both references point into the till, which must outlive the shell.
    AppRedirect redirect = [&session, &ready](const QString &path) {
        return posRedirect(*session.session(), path, ready.value());
    };

    // The window is the router's parent and deletes it, so router_ is a plain pointer that is
    // valid only as long as window_.
    router_ = new AppRouter(routes, QStringLiteral("/pos/pin"), redirect, &refresh_, window_.get());
    auto *layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router_);
    window_->show();
    settle();
}

TillTestShell::~TillTestShell()
{
    // The notifier is disposed while the router given to it still exists; the window then takes
    // the router and its pages with it.
    refresh_.dispose();
    window_.reset();
    settle();
}

void TillTestShell::settle()
{
    QCoreApplication::processEvents();
    // processEvents does not carry out deleteLater requests by itself, so they are sent
    // explicitly. The second pass handles whatever those deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString TillTestShell::saveScreenshot(QWidget *window, const QString &name)
{
    // Pending layout and page changes have to be finished first, or the picture could show an
    // earlier state.
    settle();
    const QByteArray chosen = qgetenv("KUVRA_SCREENSHOT_DIR");
    const QString folder = chosen.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots")
                                            : QString::fromLocal8Bit(chosen);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    window->grab().save(path);
    return path;
}

} // namespace kuvra::testing
