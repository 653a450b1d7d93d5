/*
 * Assembles the till's window from the inside out: the router's widget, the page stack over it,
 * and the screen-lock guard around both. Theme and provider scope are put on this widget first,
 * because the pages built below look them up through their parents.
 */
#include "till_app.h"

#include "kuvra_app/app_strings.h"
#include "kuvra_app/language.h"
#include "kuvra_app/till/app_router.h"

#include "pos_till/locked_till.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "sigilbox/require_screen_lock/require_screen_lock.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include <QVBoxLayout>

namespace kuvra {

TillApp::TillApp(std::shared_ptr<ProviderContainer> container, Sigilbox keys, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("till-app"));
    setWindowTitle(appStrings().current().appTitle);
    setLocale(languages::locale(appLanguage()));
    setAutoFillBackground(true);
    applyTheme(this, BrandThemeMaterialX::light());
    ProviderScope::attach(this, container);

    // Made inside the app, whose theme the first page reads as it is built.
    router_ = container->read(appRouterProvider)->build(this);
    pages_ = new PageStack(router_, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the guard's widget enters the layout, so full pages pushed onto the stack also stay
    // behind it.
    layout->addWidget(lockedTill(pages_, std::move(keys)));
}

} // namespace kuvra
