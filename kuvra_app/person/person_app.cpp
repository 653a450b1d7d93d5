/*
 * Builds person mode's window from the inside out: the root view goes into a page stack, the stack
 * into the screen-lock guard, and the guard into a layout without margins that fills the window.
 */
#include "person_app.h"

#include "kuvra_app/app_strings.h"
#include "kuvra_app/language.h"

#include "kuvra_people/ui/kuvra_root.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "sigilbox/require_screen_lock/require_screen_lock.h"

#include <QVBoxLayout>

namespace kuvra {

PersonApp::PersonApp(std::shared_ptr<ProviderContainer> container, Sigilbox keys, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("person-app"));
    setWindowTitle(appStrings().current().appTitle);
    setLocale(languages::locale(appLanguage()));
    setAutoFillBackground(true);
    ProviderScope::attach(this, std::move(container));

    root_ = new KuvraRoot;
    pages_ = new PageStack(root_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes this window the guard's parent; root_ and pages_ are plain pointers that
    // own nothing.
    layout->addWidget(new RequireScreenLock(pages_, std::move(keys)));
}

} // namespace kuvra
