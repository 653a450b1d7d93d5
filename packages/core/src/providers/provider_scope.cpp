/*
 * Hangs a provider container on a widget through a named child object, and finds it again by
 * climbing from a widget through its parents. The nearest holder wins. Qt deletes the holder with
 * its widget, which releases that share of the container.
 */
#include "provider_scope.h"

#include <QWidget>

namespace kuvra {
namespace {

class ScopeHolder final : public QObject {
public:
    ScopeHolder(QWidget *owner, std::shared_ptr<ProviderContainer> c) : QObject(owner), container(std::move(c))
    {
        setObjectName(QStringLiteral("kuvraProviderScope"));
    }
    std::shared_ptr<ProviderContainer> container;
};

ScopeHolder *holderOn(const QWidget *widget)
{
    // Direct children only: a deeper search would find a scope attached to some descendant.
    return widget->findChild<ScopeHolder *>(QStringLiteral("kuvraProviderScope"), Qt::FindDirectChildrenOnly);
}

} // namespace

void ProviderScope::attach(QWidget *widget, std::shared_ptr<ProviderContainer> container)
{
    if (auto *existing = holderOn(widget))
        existing->container = std::move(container);
    else
        new ScopeHolder(widget, std::move(container));
}

std::shared_ptr<ProviderContainer> ProviderScope::sharedOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *holder = holderOn(w))
            return holder->container;
    }
    throw StateError("No provider scope above this widget");
}

ProviderContainer &ProviderScope::of(const QWidget *widget) { return *sharedOf(widget); }

} // namespace kuvra
