#pragma once

#include "attendance/records/punch_draft.h"

#include "core/providers/provider.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kuvra {

// Where the device is now, for a punch. None means no position and is never an error.
class PositionSource {
public:
    virtual ~PositionSource() = default;

    virtual QCoro::Task<std::optional<PositionFix>> current() = 0;
};

// The position source of the page's scope; none by default, so punches carry no position and no
// consent is asked. Person mode overrides it with the device's own. A page that opens another
// hands the same source on.
extern const Provider<PositionSource> positionSourceProvider;

} // namespace kuvra
