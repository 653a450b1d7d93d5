// The people directory offscreen, over the owner's link to the test Head: a company of 100,000
// people shown from the Head's answer. Reported per run: the time from the answer's release to
// the list's first layout (the aim is under a second), the longest stall of the event loop from
// the release until the list has been scrolled through (the aim is 50 ms), split at the moment
// the answer is read into the directory, and the growth of the resident memory once the list
// shows (the aim is 100 MiB).
#include "people/people_backend.h"
#include "people/people_page.h"

#include "core/providers/provider_container.h"
#include "core/providers/provider_scope.h"
#include "section_head/section_head.h"
#include "support/run_task.h"
#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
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

// The longest gap between two turns of the event loop while it runs.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longest_ = 0;
        clock_.start();
        timer_.start();
    }
    void tick()
    {
        longest_ = std::max(longest_, clock_.restart());
    }
    // The longest gap so far, and a fresh start.
    qint64 take()
    {
        tick();
        const qint64 longest = longest_;
        longest_ = 0;
        return longest;
    }
    void stop() { timer_.stop(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

void PeopleDirectoryOf100kPeople(benchmark::State &state)
{
    SectionHead far;
    auto backend = far.backend<people::PeopleBackend>(true);
    auto providers = ProviderContainer::create();
    providers->overrideWithValue(people::peopleBackendProvider, backend);
    QWidget window;
    applyTheme(&window, BrandThemeMaterialX::light());
    ProviderScope::attach(&window, providers);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.resize(1024, 720);
    window.show();
    const Json answer = directory();

    double firstLayoutMs = 0, stallBeforeMs = 0, stallAfterMs = 0, growthMiB = 0, rowsMade = 0;
    StallProbe probe;
    for (auto _ : state) {
        far.hold(QStringLiteral("people.list"));
        auto *page = new people::PeoplePage;
        layout->addWidget(page);
        spinUntil([&] { return far.heldCount(QStringLiteral("people.list")) == 1; });
        QApplication::processEvents();
        const double before = residentBytes();

        QElapsedTimer clock;
        probe.start();
        clock.start();
        far.releaseWith(QStringLiteral("people.list"), 0, answer);
        LongList *list = nullptr;
        spinUntil(
            [&] {
                list = page->findChild<LongList *>(QStringLiteral("list"));
                return list && list->isVisible() && list->count() == personCount;
            },
            std::chrono::seconds(60));
        // The answer is read and the list is made: what stalled so far held the reading.
        stallBeforeMs = std::max(stallBeforeMs, double(probe.take()));
        window.repaint();
        QApplication::processEvents();
        firstLayoutMs = std::max(firstLayoutMs, double(clock.nsecsElapsed()) / 1e6);
        growthMiB = std::max(growthMiB, (residentBytes() - before) / (1024.0 * 1024.0));

        // Scrolled through in steps, the way a dragged scroll bar goes.
        QScrollBar *bar = list->verticalScrollBar();
        for (int step = 1; step <= 50; ++step) {
            bar->setValue(int(qint64(bar->maximum()) * step / 50));
            QApplication::processEvents();
        }
        stallAfterMs = std::max(stallAfterMs, double(probe.take()));
        rowsMade = std::max(rowsMade, double(list->madeRows()));
        probe.stop();

        state.PauseTiming();
        far.stopHolding(QStringLiteral("people.list"));
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["first_layout_ms"] = firstLayoutMs;
    state.counters["stall_reading_ms"] = stallBeforeMs;
    state.counters["stall_after_read_ms"] = stallAfterMs;
    state.counters["memory_growth_MiB"] = growthMiB;
    state.counters["rows_made"] = rowsMade;
}
BENCHMARK(PeopleDirectoryOf100kPeople)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace kuvra

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kuvra::registerAppFonts();
    QApplication::setStyle(new kuvra::AppStyle);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
