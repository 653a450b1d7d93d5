#pragma once

#include "core/providers/provider.h"

#include "sync/errors.h"
#include "sync/topic_changes.h"

#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kuvra {

// How the screens of a person-mode section reach the Head. Each section's port derives from
// this and names its topic; the host makes one backend per section page, over the link, and
// overrides the section's provider with it in the page's scope.
class SectionBackend {
public:
    virtual ~SectionBackend() = default;

    // A read: the Head call name ("leave.me") with arguments; the Head's result, any JSON value.
    // Fails with CallFailed (a refusal, a time-out, a closed link) or, when no Head can be
    // reached, with the link's own connection error.
    virtual QCoro::Task<nlohmann::json> call(
        QString name, nlohmann::json arguments = nlohmann::json::object())
        = 0;
    // A write, signed with the device key; fails as call does.
    virtual QCoro::Task<nlohmann::json> command(QString name, nlohmann::json arguments) = 0;
    // Notices that name the section's topic, and the empty ones that mean anything may have
    // changed. A listener hears only what comes after it started listening.
    virtual TopicChanges changes() = 0;
    // Fixed for the life of the backend: whether the screens offer their managers' actions.
    virtual bool canManage() const = 0;
};

// The failure of reading a section backend the host has not provided.
std::string hostMustOverride(const QString &providerName);

// A provider of Port whose every read fails with StateError "The host must override <name>"
// until a scope overrides it.
template<typename Port>
Provider<Port> hostProvidedBackend(const QString &providerName)
{
    return Provider<Port>(providerName,
        [message = hostMustOverride(providerName)](ProviderContainer &) -> std::shared_ptr<Port> {
            throw StateError(message);
        });
}

} // namespace kuvra
