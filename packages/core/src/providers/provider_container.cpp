/*
 * Resolves a read to the one container that holds the provider, then returns the value kept there
 * or makes it. Factories read their own dependencies through that same holder, so reads nest, and
 * making_ tracks those in progress. made_ records the order in which values were completed, which
 * the destructor follows backwards.
 */
#include "provider_container.h"

#include <algorithm>

namespace kuvra {

std::shared_ptr<ProviderContainer> ProviderContainer::create()
{
    return std::make_shared<ProviderContainer>(Private{}, nullptr);
}

std::shared_ptr<ProviderContainer> ProviderContainer::child()
{
    return std::make_shared<ProviderContainer>(Private{}, shared_from_this());
}

// Private can be named only inside the class, so outside code has to go through create() or
// child(). That keeps containers in a shared_ptr, as shared_from_this() requires.
ProviderContainer::ProviderContainer(Private, std::shared_ptr<ProviderContainer> parent) : parent_(std::move(parent)) {}

ProviderContainer::~ProviderContainer()
{
    // Later values may hold on to earlier ones; release them newest first.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        values_.erase(*it);
}

void ProviderContainer::setOverride(const ProviderBase &provider, ErasedFactory create)
{
    invalidate(provider);
    overrides_[&provider] = std::move(create);
}

ProviderContainer &ProviderContainer::holderOf(const ProviderBase &provider)
{
    // The nearest scope that overrides the provider holds it; one nobody overrides lives at the root.
    ProviderContainer *c = this;
    while (!c->overrides_.contains(&provider) && c->parent_)
        c = c->parent_.get();
    return *c;
}

std::shared_ptr<void> ProviderContainer::readErased(const ProviderBase &provider, const ErasedFactory &fallback)
{
    ProviderContainer &holder = holderOf(provider);
    if (auto found = holder.values_.find(&provider); found != holder.values_.end())
        return found->second;
    // If A's factory reads B and B's reads A, the second read of A finds it here and throws
    // instead of recursing without end.
    if (holder.making_.contains(&provider))
        throw StateError("Provider " + provider.name().toStdString() + " depends on itself");
    holder.making_.insert(&provider);
    std::shared_ptr<void> value;
    try {
        auto override = holder.overrides_.find(&provider);
        // The factory gets the holder, not the container that was asked, so a shared value at the
        // root never picks up a child's overrides.
        value = override != holder.overrides_.end() ? override->second(holder) : fallback(holder);
    } catch (...) {
        // Without this, the next read after a failure would be mistaken for a cycle.
        holder.making_.erase(&provider);
        throw;
    }
    holder.making_.erase(&provider);
    holder.values_[&provider] = value;
    // Added only after the factory returns, so dependencies it made in this container stand
    // earlier in the list and are released later.
    holder.made_.push_back(&provider);
    return value;
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    ProviderContainer &holder = holderOf(provider);
    // The old position goes too, so a value made again is listed once, at its new place in the
    // order.
    if (holder.values_.erase(&provider) > 0)
        holder.made_.erase(std::remove(holder.made_.begin(), holder.made_.end(), &provider), holder.made_.end());
}

} // namespace kuvra
