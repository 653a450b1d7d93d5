#pragma once

#include "core/section/section_backend.h"

namespace kuvra::people {

// The people screens' way to the Head: calls, signed commands and the notices of the topic
// "people". The workspace overrides peopleBackendProvider in the section page's scope.
class PeopleBackend : public SectionBackend {
public:
    static constexpr const char *topic = "people";
};

// Fails at every read with StateError "The host must override peopleBackendProvider" until overridden.
extern const Provider<PeopleBackend> peopleBackendProvider;

} // namespace kuvra::people
