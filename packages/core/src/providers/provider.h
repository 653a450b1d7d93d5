#pragma once

#include "sync/errors.h"

#include <QString>

#include <functional>
#include <memory>

namespace kuvra {

class ProviderContainer;

// A provider that is read before the app has overridden it.
KUVRA_DECLARE_ERROR(UnimplementedError)

// Identity of a provider: containers key their values by its address, so providers are
// long-lived objects (usually namespace-scope constants) and never copied.
class ProviderBase {
public:
    explicit ProviderBase(QString name) : name_(std::move(name)) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;

    const QString &name() const { return name_; }

private:
    QString name_;
};

// Makes one shared T for the container that holds it. The factory reads what it needs from that
// container.
template<typename T>
class Provider final : public ProviderBase {
public:
    using Factory = std::function<std::shared_ptr<T>(ProviderContainer &)>;

    Provider(QString name, Factory create) : ProviderBase(std::move(name)), create_(std::move(create)) {}

    std::shared_ptr<T> create(ProviderContainer &container) const { return create_(container); }

private:
    Factory create_;
};

// A provider with no value of its own: every read fails with message until a container
// overrides it.
template<typename T>
Provider<T> requiredProvider(QString name, std::string message)
{
    return Provider<T>(std::move(name), [message = std::move(message)](ProviderContainer &) -> std::shared_ptr<T> {
        throw UnimplementedError(message);
    });
}

} // namespace kuvra
