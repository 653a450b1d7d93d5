// The people directory offscreen, over the owner's link to the test Head: a company of 100,000
// people shown from the Head's answer. Reported per run: the time from the answer's release to
// the list's first layout (the aim is under a second; the in-process test Head's own sending of
// the answer is also reported apart, and the app's share without it), the longest stall of the
// event loop from the release until the list has been scrolled through (the aim is 50 ms), split
// at the moment the answer is read into the directory, and the growth of the resident memory
// once the list shows (the aim is 100 MiB). The allocator is set up as the app sets it up.
#include "people/people_backend.h"
#include "people/people_page.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "head_link/shell_link.h"
#include "section_head/section_head.h"
#include "support/run_task.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"
#include "ui/section/long_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <ctime>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::SectionHead;
using testing::spinUntil;

constexpr int personCount = 100000;

Json directory()
{
    Json people = Json::array();
    for (int i = 0; i < personCount; ++i) {
        Json roles = i % 10 == 0 ? Json{"manager@b1"} : Json{"kasir"};
        people.push_back(Json{{"id", "p-" + std::to_string(i)}, {"name", "Orang nomor " + std::to_string(i)},
                              {"branch", "b1"}, {"roles", roles}, {"active", i % 13 != 0}});
    }
    return Json{{"people", people}, {"branches", {{"b1", "Pasar Baru"}}}};
}

// The resident memory of this process, in bytes.
double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096 : 0;
}

// The time this thread has run, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest gap between two turns of the event loop while it runs, on the wall clock and in
// the time this thread ran (which a busy shared machine does not stretch).
class StallProbe {
public:
    struct Stall {
        double wallMs = 0;
        double cpuMs = 0;
    };

    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longest_ = {};
        resume();
    }
    // Goes on after a pause, which counts as no stall.
    void resume()
    {
        clock_.start();
        cpu_ = threadCpuMs();
        timer_.start();
    }
    void tick()
    {
        longest_.wallMs = std::max(longest_.wallMs, double(clock_.nsecsElapsed()) / 1e6);
        clock_.start();
        const double cpu = threadCpuMs();
        longest_.cpuMs = std::max(longest_.cpuMs, cpu - cpu_);
        cpu_ = cpu;
    }
    // The longest gap so far, and a fresh start.
    Stall take()
    {
        tick();
        const Stall longest = longest_;
        longest_ = {};
        return longest;
    }
    // Stops measuring for something of the benchmark's own; the longest gap so far is kept.
    void pause()
    {
        tick();
        timer_.stop();
    }
    void stop() { timer_.stop(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double cpu_ = 0;
    Stall longest_;
};

// The people backend over the owner's link, telling when an answer has been read.
class MarkingBackend final : public people::PeopleBackend {
public:
    MarkingBackend(ShellLink &link, std::function<void()> onAnswer) : link_(&link), onAnswer_(std::move(onAnswer)) {}

    QCoro::Task<Json> call(QString name, Json arguments) override
    {
        auto calling = link_->call(std::move(name), std::move(arguments));
        Json answer = co_await calling;
        onAnswer_();
        co_return answer;
    }
    QCoro::Task<Json> command(QString name, Json arguments) override
    {
        return link_->command(std::move(name), std::move(arguments));
    }
    TopicChanges changes() override { return link_->changesOf(QStringLiteral("people")); }
    bool canManage() const override { return true; }

private:
    ShellLink *link_;
    std::function<void()> onAnswer_;
};

void PeopleDirectoryOf100kPeople(benchmark::State &state)
{
    SectionHead far;
    StallProbe probe;
    bool answerRead = false;
    StallProbe::Stall reading;
    auto backend = std::make_shared<MarkingBackend>(far.link(), [&] {
        // The answer is read: the gaps so far held the Head's sending and the link's reading.
        if (std::exchange(answerRead, true))
            return;
        const StallProbe::Stall sofar = probe.take();
        reading.wallMs = std::max(reading.wallMs, sofar.wallMs);
        reading.cpuMs = std::max(reading.cpuMs, sofar.cpuMs);
    });
    auto providers = ProviderContainer::create();
    providers->overrideWithValue<people::PeopleBackend>(people::peopleBackendProvider, backend);
    QWidget window;
    applyTheme(&window, BrandThemeMaterialX::light());
    ProviderScope::attach(&window, providers);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1024, 720);
    window.show();
    const Json answer = directory();

    double firstLayoutMs = 0, firstLayoutCpuMs = 0, firstLayoutAppCpuMs = 0, headSendCpuMs = 0, growthMiB = 0,
           rowsMade = 0;
    StallProbe::Stall after;
    for (auto _ : state) {
        // The page first shows an empty company, once the link's own notices after connecting
        // have settled; a "people" notice then loads the directory again, and that answer is held.
        state.PauseTiming();
        far.stopHolding(QStringLiteral("people.list"));
        far.answer(QStringLiteral("people.list"), Json{{"people", Json::array()}, {"branches", Json::object()}});
        auto *page = new people::PeoplePage;
        layout->addWidget(page);
        spinUntil([&] { return page->findChild<LongList *>(QStringLiteral("list")) != nullptr; });
        spinUntil([] { return false; }, std::chrono::milliseconds(300));
        far.hold(QStringLiteral("people.list"));
        far.notify({QStringLiteral("people")});
        spinUntil([&] { return far.heldCount(QStringLiteral("people.list")) == 1; });
        QApplication::processEvents();
        malloc_trim(0);
        const double before = residentBytes();
        Json sent = answer; // handed to the Head, which lets it go once sent
        state.ResumeTiming();

        QElapsedTimer clock;
        const double cpuAtRelease = threadCpuMs();
        probe.start();
        clock.start();
        answerRead = false;
        // The test Head runs in this thread: what it does to send the answer (copy, dump, seal,
        // and letting go of its copy) is timed apart, so that the app's share can be told.
        far.releaseWith(QStringLiteral("people.list"), 0, std::move(sent));
        const double headCpuMs = threadCpuMs() - cpuAtRelease;
        LongList *list = nullptr;
        spinUntil(
            [&] {
                list = page->findChild<LongList *>(QStringLiteral("list"));
                return list && list->isVisible() && list->count() == personCount;
            },
            std::chrono::seconds(60));
        if (!list || list->count() != personCount) {
            state.SkipWithError("The list did not show");
            break;
        }
        window.repaint();
        QApplication::processEvents();
        firstLayoutMs = std::max(firstLayoutMs, double(clock.nsecsElapsed()) / 1e6);
        firstLayoutCpuMs = std::max(firstLayoutCpuMs, threadCpuMs() - cpuAtRelease);
        firstLayoutAppCpuMs = std::max(firstLayoutAppCpuMs, threadCpuMs() - cpuAtRelease - headCpuMs);
        headSendCpuMs = std::max(headSendCpuMs, headCpuMs);
        // What the page keeps: the memory the answer passed through is handed back first. The
        // trim is the benchmark's own work, not a stall of the app's.
        probe.pause();
        malloc_trim(0);
        growthMiB = (residentBytes() - before) / (1024.0 * 1024.0);
        probe.resume();

        // Scrolled through in steps, the way a dragged scroll bar goes.
        QScrollBar *bar = list->verticalScrollBar();
        for (int step = 1; step <= 50; ++step) {
            bar->setValue(int(qint64(bar->maximum()) * step / 50));
            QApplication::processEvents();
        }
        const StallProbe::Stall afterReading = probe.take();
        after.wallMs = std::max(after.wallMs, afterReading.wallMs);
        after.cpuMs = std::max(after.cpuMs, afterReading.cpuMs);
        rowsMade = std::max(rowsMade, double(list->madeRows()));
        probe.stop();

        state.PauseTiming();
        far.stopHolding(QStringLiteral("people.list"));
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["first_layout_ms"] = firstLayoutMs;
    state.counters["first_layout_cpu_ms"] = firstLayoutCpuMs;
    state.counters["first_layout_app_cpu_ms"] = firstLayoutAppCpuMs;
    state.counters["head_send_cpu_ms"] = headSendCpuMs;
    state.counters["stall_reading_ms"] = reading.wallMs;
    state.counters["stall_reading_cpu_ms"] = reading.cpuMs;
    state.counters["stall_after_read_ms"] = after.wallMs;
    state.counters["stall_after_read_cpu_ms"] = after.cpuMs;
    state.counters["memory_growth_MiB"] = growthMiB;
    state.counters["rows_made"] = rowsMade;
}
BENCHMARK(PeopleDirectoryOf100kPeople)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace kuvra
