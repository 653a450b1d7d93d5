/*
 * Defines the provider from which the leave screens read their backend.
 */
#include "leave_backend.h"

namespace kuvra::leave {

const Provider<LeaveBackend> leaveBackendProvider = hostProvidedBackend<LeaveBackend>(QStringLiteral("leaveBackendProvider"));

} // namespace kuvra::leave
