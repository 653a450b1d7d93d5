#pragma once

#include "core/providers/provider.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kuvra {

// Holds the values of providers. A child container (a page's scope) serves the providers it
// overrides itself and passes every other read up, so shared objects stay shared. Values are
// made on first read, kept until invalidated or until their container goes, and released in the
// reverse order of their making.
class ProviderContainer : public std::enable_shared_from_this<ProviderContainer> {
    struct Private {};

public:
    static std::shared_ptr<ProviderContainer> create();
    // A scope below this one; it keeps this container alive.
    std::shared_ptr<ProviderContainer> child();

    ProviderContainer(Private, std::shared_ptr<ProviderContainer> parent);
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    template<typename T>
    void overrideWithValue(const Provider<T> &provider, std::shared_ptr<T> value)
    {
        setOverride(provider, [value](ProviderContainer &) -> std::shared_ptr<void> { return value; });
    }

    template<typename T>
    void overrideWith(const Provider<T> &provider, typename Provider<T>::Factory create)
    {
        setOverride(provider, [create = std::move(create)](ProviderContainer &c) -> std::shared_ptr<void> {
            return create(c);
        });
    }

    // The provider's value, made now if it has none. Rethrows the factory's failure (the value
    // is then not kept, so the next read tries again).
    template<typename T>
    std::shared_ptr<T> read(const Provider<T> &provider)
    {
        return std::static_pointer_cast<T>(
            readErased(provider, [&provider](ProviderContainer &c) -> std::shared_ptr<void> { return provider.create(c); }));
    }

    template<typename T>
    T &get(const Provider<T> &provider)
    {
        return *read(provider);
    }

    // Drops the provider's value in the container that holds it; the next read makes a new one.
    void invalidate(const ProviderBase &provider);

    ProviderContainer *parent() const { return parent_.get(); }

private:
    using ErasedFactory = std::function<std::shared_ptr<void>(ProviderContainer &)>;

    void setOverride(const ProviderBase &provider, ErasedFactory create);
    std::shared_ptr<void> readErased(const ProviderBase &provider, const ErasedFactory &fallback);
    ProviderContainer &holderOf(const ProviderBase &provider);

    std::shared_ptr<ProviderContainer> parent_;
    std::unordered_map<const ProviderBase *, ErasedFactory> overrides_;
    std::unordered_map<const ProviderBase *, std::shared_ptr<void>> values_;
    std::vector<const ProviderBase *> made_;
    std::unordered_set<const ProviderBase *> making_;
};

} // namespace kuvra
