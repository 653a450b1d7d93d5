/*
 * Keeps one page at a time as the whole content of a host widget, tracked in two file-wide
 * pointers that all the static methods share. setHost has to run first, because show throws
 * without a host. show takes the old page down through clear before it puts the new one in, and
 * showFailure builds its page and sends it the same way.
 */
#include "app_stage.h"

#include "kuvra_app/app_strings.h"
#include "kuvra_app/plain_page.h"

#include "sync/errors.h"
#include "theme/material/appearance.h"
#include "theme/material/theme_controller.h"

#include <QApplication>

#include <QDebug>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace kuvra {
namespace {

// QPointer turns null by itself when its widget is destroyed elsewhere, so host and current never
// return a dangling pointer.
QPointer<QWidget> stageHost;
QPointer<QWidget> shown;

// errorOutline of the icon font.
constexpr char16_t failureIcon = 0xE001;

} // namespace

void AppStage::setHost(QWidget *host)
{
    stageHost = host;
    if (host && !host->layout()) {
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
}

QWidget *AppStage::host() { return stageHost; }

QWidget *AppStage::current() { return shown; }

void AppStage::clear()
{
    if (QWidget *left = shown) {
        shown = nullptr;
        if (stageHost && stageHost->layout())
            stageHost->layout()->removeWidget(left);
        left->hide();
        // Deletion waits for the event loop, since the call may come from a handler of the very
        // page being removed.
        left->deleteLater();
    }
}

void AppStage::show(QWidget *app)
{
    if (!stageHost)
        throw StateError("The app has no place to show itself");
    // Without this return, clear would schedule the deletion of the page about to be shown.
    if (app == shown)
        return;
    clear();
    app->setParent(stageHost);
    stageHost->layout()->addWidget(app);
    shown = app;
    qInfo().noquote() << "Kuvra Work shows" << app->objectName();
    if (!app->windowTitle().isEmpty())
        stageHost->window()->setWindowTitle(app->windowTitle());
    // Changing the parent hides a widget in Qt, so it needs showing again.
    app->show();
}

void AppStage::useLightTheme()
{
    if (ThemeController::instance())
        return;
    auto *controller = new ThemeController(ThemeMode::alwaysLight, nullptr, QCoreApplication::instance());
    controller->install();
}

void AppStage::useSystemTheme()
{
    delete ThemeController::instance();
    auto *appearance = new SystemAppearance(QCoreApplication::instance());
    auto *controller = new ThemeController(ThemeMode::followSystem, appearance, QCoreApplication::instance());
    controller->install();
}

void AppStage::showFailure(const QString &text)
{
    qCritical().noquote() << "Kuvra Work could not start:" << text;
    if (!stageHost)
        return;
    QWidget *page = makePlainPage(QStringLiteral("start-failure"), failureIcon,
                                  appStrings().current().startFailed.title, text);
    show(page);
    stageHost->window()->show();
}

} // namespace kuvra
