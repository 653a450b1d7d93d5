#pragma once

#include <memory>

struct AvahiPoll;

namespace kuvra {

// Runs Avahi's watches and time-outs on the Qt event loop of the thread that makes it, so that
// every Avahi callback comes on that thread. Must outlive the Avahi client that uses it.
class AvahiQtPoll {
public:
    AvahiQtPoll();
    ~AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll &) = delete;
    AvahiQtPoll &operator=(const AvahiQtPoll &) = delete;

    const AvahiPoll *api() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace kuvra
