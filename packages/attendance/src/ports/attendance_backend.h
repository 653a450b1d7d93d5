#pragma once

#include "core/section/section_backend.h"

namespace kuvra {

// The attendance screens' way to the Head: calls, signed commands and the notices of the topic
// "attendance". The workspace overrides attendanceBackendProvider in the section page's scope.
class AttendanceBackend : public SectionBackend {
public:
    static constexpr const char *topic = "attendance";
};

// Fails at every read with StateError "The host must override attendanceBackendProvider" until overridden.
extern const Provider<AttendanceBackend> attendanceBackendProvider;

} // namespace kuvra
