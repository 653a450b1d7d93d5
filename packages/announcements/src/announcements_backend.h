#pragma once

#include "core/section/section_backend.h"

namespace kuvra::announcements {

// The announcements screens' way to the Head: calls, signed commands and the notices of the topic
// "announcements". The workspace overrides announcementsBackendProvider in the section page's scope.
class AnnouncementsBackend : public SectionBackend {
public:
    static constexpr const char *topic = "announcements";
};

// Fails at every read with StateError "The host must override announcementsBackendProvider" until overridden.
extern const Provider<AnnouncementsBackend> announcementsBackendProvider;

} // namespace kuvra::announcements
