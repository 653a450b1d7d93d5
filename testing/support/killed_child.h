#pragma once

#include <cstdint>
#include <functional>

namespace kuvra::testing {

// How a child run by runUntilKilled ended.
struct KilledChild {
    std::int64_t lastReported = 0; // the last number it reported before it died
    bool killed = false;           // it died of the SIGKILL rather than ending by itself
    int exitCode = 0;              // its exit code when it ended by itself (2: work threw)
};

using ReportDone = std::function<void(std::int64_t)>;

// Runs work in a forked child that reports its progress as numbers, and kills it with SIGKILL
// once it has reported killAt or more: in the middle of whatever it does next. Gives the last
// number reported, counting those written just before it died. The child opens what it uses
// itself (a database connection must never cross a fork) and never returns to the caller.
KilledChild runUntilKilled(const std::function<void(const ReportDone &report)> &work, std::int64_t killAt);

} // namespace kuvra::testing
