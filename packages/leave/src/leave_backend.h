#pragma once

#include "core/section/section_backend.h"

namespace kuvra::leave {

// The leave screens' way to the Head: calls, signed commands and the notices of the topic
// "leave". The workspace overrides leaveBackendProvider in the section page's scope.
class LeaveBackend : public SectionBackend {
public:
    static constexpr const char *topic = "leave";
};

// Fails at every read with StateError "The host must override leaveBackendProvider" until overridden.
extern const Provider<LeaveBackend> leaveBackendProvider;

} // namespace kuvra::leave
