/*
 * Defines the provider through which the announcements pages look up their backend.
 */
#include "announcements_backend.h"

namespace kuvra::announcements {

const Provider<AnnouncementsBackend> announcementsBackendProvider = hostProvidedBackend<AnnouncementsBackend>(QStringLiteral("announcementsBackendProvider"));

} // namespace kuvra::announcements
