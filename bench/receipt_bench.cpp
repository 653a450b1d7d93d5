// Receipt photos made small for upload: a 12-megapixel JPEG shrunk on the receipts' worker
// thread, with the longest the event loop stood still meanwhile (the screen's frame is 16 ms),
// beside the same shrinking done directly on the calling thread.
#include "person/receipt.h"

#include "till_setup.h"

#include "sync/detach.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <chrono>
#include <ctime>

namespace {

// Waits in a real event loop, as the app's screen does: a loop that sleeps until something comes.
std::optional<kuvra::expense::PickedReceipt> shrinkWhileTheLoopRuns(const QByteArray &photo)
{
    std::optional<kuvra::expense::PickedReceipt> receipt;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<void> {
        auto shrinking = kuvra::shrinkReceiptOnWorker(photo);
        receipt = co_await shrinking;
        loop.quit();
    };
    kuvra::detach(run(), "receipt benchmark");
    loop.exec();
    return receipt;
}

// A photo-like 4000x3000 JPEG: gradients with fine detail, so the codec has real work.
const QByteArray &twelveMegapixelJpeg()
{
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x * 255 / 4000) ^ (y & 15), (y * 255 / 3000) ^ (x & 7), ((x + y) * 7) & 255);
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.write(image);
        return out;
    }();
    return bytes;
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

using kuvra::bench::ensureApplication;

void shrinkReceiptOnTheWorker(benchmark::State &state)
{
    ensureApplication();
    const QByteArray &photo = twelveMegapixelJpeg();
    double longestStallMs = 0;
    double loopCpuMs = 0;
    for (auto _ : state) {
        kuvra::bench::StallWatch watch;
        watch.start();
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = threadCpuMs();
        const auto receipt = shrinkWhileTheLoopRuns(photo);
        loopCpuMs += threadCpuMs() - cpuBefore;
        state.SetIterationTime(kuvra::bench::secondsSince(start));
        watch.stop();
        longestStallMs = std::max(longestStallMs, watch.longestMs());
        benchmark::DoNotOptimize(receipt);
    }
    state.counters["longest_stall_ms"] = longestStallMs;
    // What the loop's own thread spent meanwhile, the stall watch's ticks included.
    state.counters["loop_cpu_ms"] = loopCpuMs / static_cast<double>(state.iterations());
    state.counters["photo_MB"] = photo.size() / 1e6;
}

void shrinkReceiptOnTheCallingThread(benchmark::State &state)
{
    ensureApplication();
    const QByteArray &photo = twelveMegapixelJpeg();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto receipt = kuvra::shrinkReceipt(photo);
        state.SetIterationTime(kuvra::bench::secondsSince(start));
        benchmark::DoNotOptimize(receipt);
    }
}

} // namespace

BENCHMARK(shrinkReceiptOnTheWorker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(shrinkReceiptOnTheCallingThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
