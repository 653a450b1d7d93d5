/*
 * Defines the backend's provider, passing its own name for the unoverridden-read error.
 */
#include "attendance_backend.h"

namespace kuvra {

const Provider<AttendanceBackend> attendanceBackendProvider = hostProvidedBackend<AttendanceBackend>(QStringLiteral("attendanceBackendProvider"));

} // namespace kuvra
