#pragma once

#include "core/providers/provider_container.h"

#include <memory>

class QWidget;

namespace kuvra {

// Ties a provider container to a widget: the app's root container to its window, a page's own
// scope (with the page's overrides) to the page. Widgets find their container through their
// ancestors, so a page opened from another can be handed the same objects.
class ProviderScope {
public:
    // Keeps container alive as long as widget; replaces a scope already on widget.
    static void attach(QWidget *widget, std::shared_ptr<ProviderContainer> container);

    // The container of the nearest scope at or above widget. Fails with a StateError when
    // there is none.
    static ProviderContainer &of(const QWidget *widget);
    static std::shared_ptr<ProviderContainer> sharedOf(const QWidget *widget);
};

} // namespace kuvra
