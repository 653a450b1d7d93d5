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
        // One pass over what is ready, then the condition again: a pass with a time limit goes on
        // handling events after the condition came true, and a test that looks at the state just
        // then (a coroutine's end, before the next exchange) would see a later one.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

void abortStuck()
{
    std::fputs("runTask: the coroutine did not finish in time\n", stderr);
    std::abort();
}

} // namespace kuvra::testing
