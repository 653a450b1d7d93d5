/*
 * Defines the provider through which the host supplies the backend.
 */
#include "people_backend.h"

namespace kuvra::people {

const Provider<PeopleBackend> peopleBackendProvider = hostProvidedBackend<PeopleBackend>(QStringLiteral("peopleBackendProvider"));

} // namespace kuvra::people
