/*
 * Lets Avahi's C poll interface run on Qt. The function table in api leads Avahi's calls to static
 * functions of Impl, which turn file descriptors into socket notifiers and deadlines into QObject
 * timers. When one fires, the event loop enters dispatch or timerEvent, and from there Avahi's own
 * callback runs. A callback may call straight back into this table, so the state kept here is
 * settled before it is made.
 */
#include "avahi_qt_poll.h"

#include <avahi-common/watch.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <sys/time.h>

#include <algorithm>
#include <map>
#include <set>

// Avahi names these types and leaves their contents to each poll implementation.
struct AvahiWatch {
    kuvra::AvahiQtPoll::Impl *poll;
    int fd;
    AvahiWatchEvent wanted;
    AvahiWatchEvent happened;
    AvahiWatchCallback callback;
    void *userdata;
    std::unique_ptr<QSocketNotifier> reading;
    std::unique_ptr<QSocketNotifier> writing;
};

struct AvahiTimeout {
    kuvra::AvahiQtPoll::Impl *poll;
    // Zero while no timer runs for this time-out.
    int timerId;
    AvahiTimeoutCallback callback;
    void *userdata;
};

namespace kuvra {

struct AvahiQtPoll::Impl : QObject {
    AvahiPoll api{};
    std::set<AvahiWatch *> watches;
    std::map<int, AvahiTimeout *> running; // by Qt timer id
    std::set<AvahiTimeout *> timeouts;

    Impl()
    {
        api.userdata = this;
        api.watch_new = &watchNew;
        api.watch_update = &watchUpdate;
        api.watch_get_events = [](AvahiWatch *watch) { return watch->happened; };
        api.watch_free = &watchFree;
        api.timeout_new = &timeoutNew;
        api.timeout_update = &timeoutUpdate;
        api.timeout_free = &timeoutFree;
    }

    // Deletes directly, since watchFree and timeoutFree would erase from the sets being walked.
    // Timers still running end with the QObject base.
    ~Impl() override
    {
        // Avahi frees its own when its client goes; whatever it left is freed here.
        for (AvahiWatch *watch : watches)
            delete watch;
        for (AvahiTimeout *timeout : timeouts)
            delete timeout;
    }

    static Impl &of(const AvahiPoll *api) { return *static_cast<Impl *>(api->userdata); }

    // The callback may free the watch: nothing of it is touched after the call.
    static void dispatch(AvahiWatch *watch, AvahiWatchEvent event)
    {
        // Stored before the call so that watch_get_events, asked from inside the callback, reports
        // the event being delivered.
        watch->happened = event;
        watch->callback(watch, watch->fd, event, watch->userdata);
    }

    static void watchUpdate(AvahiWatch *watch, AvahiWatchEvent event)
    {
        watch->wanted = event;
        watch->reading->setEnabled(event & AVAHI_WATCH_IN);
        watch->writing->setEnabled(event & AVAHI_WATCH_OUT);
    }

    static AvahiWatch *watchNew(const AvahiPoll *api, int fd, AvahiWatchEvent event,
                                AvahiWatchCallback callback, void *userdata)
    {
        Impl &poll = of(api);
        auto *watch = new AvahiWatch{&poll, fd, event, AvahiWatchEvent(0), callback, userdata,
                                     std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read),
                                     std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write)};
        // The notifier is its own context object, so the connection ends with it and the captured
        // pointer is not used after the watch is deleted.
        QObject::connect(watch->reading.get(), &QSocketNotifier::activated, watch->reading.get(),
                         [watch] { dispatch(watch, AVAHI_WATCH_IN); });
        QObject::connect(watch->writing.get(), &QSocketNotifier::activated, watch->writing.get(),
                         [watch] { dispatch(watch, AVAHI_WATCH_OUT); });
        // A new QSocketNotifier starts enabled. Without this, a watch that wants only
        // AVAHI_WATCH_IN would also be woken whenever the descriptor is writable.
        watchUpdate(watch, event);
        poll.watches.insert(watch);
        return watch;
    }

    static void watchFree(AvahiWatch *watch)
    {
        watch->poll->watches.erase(watch);
        delete watch;
    }

    // Turns Avahi's absolute wall-clock time into a delay from now. With when at 10 s 200000 us
    // and now at 9 s 700000 us, this is 1000 + (-500000 / 1000) = 500 ms. A time already past
    // gives 0, and the one-day ceiling of 86400000 ms fits an int.
    static int delayMs(const struct timeval *when)
    {
        struct timeval now {};
        gettimeofday(&now, nullptr);
        const long long ms = (when->tv_sec - now.tv_sec) * 1000LL + (when->tv_usec - now.tv_usec) / 1000;
        return int(std::clamp(ms, 0LL, 24LL * 60 * 60 * 1000));
    }

    // Drops the old timer before starting another, so a time-out has at most one entry in running.
    // A null time leaves it disarmed but still owned.
    void arm(AvahiTimeout *timeout, const struct timeval *when)
    {
        if (timeout->timerId) {
            killTimer(timeout->timerId);
            running.erase(timeout->timerId);
            timeout->timerId = 0;
        }
        if (!when)
            return;
        timeout->timerId = startTimer(delayMs(when));
        running[timeout->timerId] = timeout;
    }

    static AvahiTimeout *timeoutNew(const AvahiPoll *api, const struct timeval *when,
                                    AvahiTimeoutCallback callback, void *userdata)
    {
        Impl &poll = of(api);
        auto *timeout = new AvahiTimeout{&poll, 0, callback, userdata};
        poll.timeouts.insert(timeout);
        poll.arm(timeout, when);
        return timeout;
    }

    static void timeoutUpdate(AvahiTimeout *timeout, const struct timeval *when)
    {
        timeout->poll->arm(timeout, when);
    }

    static void timeoutFree(AvahiTimeout *timeout)
    {
        Impl &poll = *timeout->poll;
        // Disarmed first, or running would keep a pointer to the deleted time-out.
        poll.arm(timeout, nullptr);
        poll.timeouts.erase(timeout);
        delete timeout;
    }

    // A time-out fires once; Avahi re-arms it through timeout_update when it wants another.
    void timerEvent(QTimerEvent *event) override
    {
        const auto found = running.find(event->timerId());
        if (found == running.end())
            return;
        AvahiTimeout *timeout = found->second;
        // Qt timers repeat, so this one is stopped by hand. It must happen before the callback,
        // which may set a new time that a later disarm would cancel, or free the time-out.
        arm(timeout, nullptr);
        timeout->callback(timeout, timeout->userdata);
    }
};

AvahiQtPoll::AvahiQtPoll() : impl_(std::make_unique<Impl>()) {}

AvahiQtPoll::~AvahiQtPoll() = default;

const AvahiPoll *AvahiQtPoll::api() const
{
    return &impl_->api;
}

} // namespace kuvra
