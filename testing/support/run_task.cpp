#include "support/run_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>

namespace kuvra::testing {

bool spinUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

void abortStuck()
{
    std::fputs("runTask: the coroutine did not finish in time\n", stderr);
    std::abort();
}

} // namespace kuvra::testing
