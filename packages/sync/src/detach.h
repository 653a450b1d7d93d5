#pragma once

#include <QCoro/QCoroTask>

namespace kuvra {

// Starts task without awaiting it. Nothing escapes: a failure is written to the debug log
// under what.
void detach(QCoro::Task<void> task, const char *what);

} // namespace kuvra
