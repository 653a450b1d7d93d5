#pragma once

#include "core/providers/change_notifier.h"
#include "core/providers/provider.h"

#include <memory>
#include <optional>

namespace kuvra {

class Replica;
class TillSync;

// Whether the company is moving this till to a new key: none until it is known.
using MoveNotifier = ValueNotifier<std::optional<bool>>;

// The move notice as the till learns it. Without an override it never knows (no value), so the
// till offers no re-enrolment.
extern const Provider<MoveNotifier> moveProvider;

// Follows the till: whether its replica holds a move notice, at once and again after every
// outcome of its sync, successful or not, until the sync stops. The replica must outlive the sync's
// statuses.
std::shared_ptr<MoveNotifier> followMoves(Replica &replica, TillSync *sync);

} // namespace kuvra
