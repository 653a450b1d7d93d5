// The catalog's readers against nlohmann's parse of the same text in the same run: a catalog
// file of 10,000 products, and a sales report of 100,000 sales read from the Head's parsed
// answer. And one import of those 10,000 products to the test Head over loopback, with the size
// of its frame (at most 16 MiB) and its time (a call gives up after 30 seconds).
#include "catalog/domain/catalog_file.h"
#include "till_setup.h"
#include "catalog/domain/sales_report.h"
#include "catalog/remote/remote_catalog_repository.h"

#include "section_head/section_head.h"
#include "support/run_task.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <string>

namespace kuvra {
namespace {

using Json = nlohmann::json;

// Sets the catalog's two readers beside a plain JSON parse, and times one import command over a
// link to the test Head. The large inputs are built once as text and kept, so making them is never
// timed. All three benchmarks report their own measured seconds as the iteration time; the raw
// parse runs in the same loop but appears just in the counters. A result with the wrong count ends
// the benchmark with an error, so a partial read can't pass as a fast one.
constexpr int productCount = 10000;
constexpr int saleCount = 100000;

// Setting TZ alone is not enough, since the C library may already have loaded a zone; tzset makes
// it read the variable again. The static makes this happen once however many benchmarks call in.
void ensureApplication()
{
    bench::ensureApplication();
    // Sales are turned into local time: a zone with an offset, as the tills have.
    static const bool zoned = [] {
        qputenv("TZ", "Asia/Jakarta");
        tzset();
        return true;
    }();
    (void)zoned;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Products as a shop writes them: every third one with a barcode and variant, some inactive.
const std::string &catalogText()
{
    // The static holds the finished text for the whole run, so the reference handed out stays
    // valid.
    static const std::string text = [] {
        Json products = Json::array();
        // The fields vary with the index so that optional ones come and go. Product 51 divides by
        // both 3 and 17, so it has barcode 8991000051, variant v-51 and an active flag of false,
        // with price 2275 and stock 1.
        for (int i = 0; i < productCount; ++i) {
            Json product{{"id", "item-" + std::to_string(i)},
                         {"name", "Produk nomor " + std::to_string(i)},
                         {"price", 1000 + i * 25},
                         {"stock", i % 50},
                         {"sku", "SKU-" + std::to_string(i)},
                         {"category", i % 2 ? "Makanan" : "Minuman"},
                         {"unit", "pcs"}};
            if (i % 3 == 0) {
                product["barcode"] = "899" + std::to_string(1000000 + i);
                product["variantId"] = "v-" + std::to_string(i);
            }
            // The flag is written just for inactive products; the others leave it out, so the
            // reader has to cope with its absence.
            if (i % 17 == 0)
                product["active"] = false;
            products.push_back(std::move(product));
        }
        return Json{{"v", 1}, {"products", products}, {"cashiers", Json::array({Json{{"name", "Sari"}}})}}.dump(2);
    }();
    return text;
}

const std::string &reportText()
{
    static const std::string text = [] {
        Json sales = Json::array();
        for (int i = 0; i < saleCount; ++i) {
            // The text takes 24 characters and its terminator, which fits.
            char at[32];
            // One sale per second of the day: sale 3725 is at 01:02:05.725. From sale 86400 on the
            // clock starts again at 00:00:00, so the list is not in time order throughout.
            std::snprintf(at, sizeof at, "2026-03-05T%02d:%02d:%02d.%03dZ", (i / 3600) % 24, (i / 60) % 60, i % 60,
                          i % 1000);
            sales.push_back(Json{{"number", "TRM-482-" + std::to_string(100000 + i)},
                                 {"at", at},
                                 {"cashierName", i % 2 ? "Sari" : "Budi"},
                                 {"method", i % 3 ? "cash" : "qris"},
                                 {"total", 15000 + i % 1000}});
        }
        Json top = Json::array();
        for (int i = 0; i < 20; ++i)
            top.push_back(Json{{"name", "Produk " + std::to_string(i)}, {"qty", 500 - i}});
        // The totals are fixed figures that agree with each other, 1000000000 + 500000000 =
        // 1500000000, but they are not added up from the sales listed.
        return Json{{"branchId", "b1"},         {"day", "2026-03-05"},
                    {"saleCount", saleCount},   {"total", 1500000000},
                    {"byMethod", {{"cash", 1000000000}, {"qris", 500000000}}},
                    {"topProducts", top},       {"sales", sales}}
            .dump();
    }();
    return text;
}

void catalogFileAgainstRawParse(benchmark::State &state)
{
    ensureApplication();
    const std::string &text = catalogText();
    double ours = 0;
    double raw = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const CatalogFile file = CatalogFile::parse(std::string_view(text));
        // Read before the count is checked, so the check is not timed.
        const double round = secondsSince(start);
        ours += round;
        if (file.products().size() != productCount) {
            state.SkipWithError("the file did not read whole");
            return;
        }
        // The parsed value is freed within the timing, as the reader frees its own.
        start = std::chrono::steady_clock::now();
        {
            const Json parsed = Json::parse(text);
            benchmark::DoNotOptimize(parsed.size());
        }
        raw += secondsSince(start);
        state.SetIterationTime(round);
    }
    state.counters["file_bytes"] = double(text.size());
    state.counters["raw_parse_ms"] = raw * 1000 / double(state.iterations());
    // Both sums cover the same rounds, so the number of rounds cancels out: 30 ms of ours against
    // 20 ms raw gives 1.5.
    state.counters["ratio_to_raw_parse"] = ours / raw;
}
BENCHMARK(catalogFileAgainstRawParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void reportFromJsonAgainstRawParse(benchmark::State &state)
{
    ensureApplication();
    const std::string &text = reportText();
    // The reader starts from an answer that is already parsed, so its time leaves out the parsing;
    // the raw parse below is there for scale and is not a part of it.
    const Json answer = Json::parse(text);
    double ours = 0;
    double raw = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const SalesReport report = reportFromJson(answer);
        const double round = secondsSince(start);
        ours += round;
        if (report.sales.size() != saleCount) {
            state.SkipWithError("the report did not read whole");
            return;
        }
        start = std::chrono::steady_clock::now();
        {
            // The inner block ends the parsed value's life before the clock is read, which puts
            // freeing it inside the raw time.
            const Json parsed = Json::parse(text);
            benchmark::DoNotOptimize(parsed.size());
        }
        raw += secondsSince(start);
        state.SetIterationTime(round);
    }
    state.counters["answer_bytes"] = double(text.size());
    state.counters["raw_parse_ms"] = raw * 1000 / double(state.iterations());
    state.counters["ratio_to_raw_parse"] = ours / raw;
}
BENCHMARK(reportFromJsonAgainstRawParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// From the command's start to the Head's answer, through the owner's signed session on
// loopback.
void importToTestHead(benchmark::State &state)
{
    ensureApplication();
    // Parsed ahead of the loop, so the import time holds no reading of the catalog file.
    const QList<PosProduct> products = CatalogFile::parse(std::string_view(catalogText())).products();
    // Declared before the repository, whose callbacks keep a bare pointer to this object's link,
    // so it is destroyed after them.
    testing::SectionHead far;
    far.answer("pos.branches", Json::array({Json{{"id", "b1"}, {"name", "Bogor"}}}));
    // The count in the answer is fixed in advance. The check in the loop therefore shows that an
    // answer came back, not that the Head stored the products.
    far.answer("pos.importCatalog", Json{{"imported", productCount}});
    ShellLink *link = &far.link();
    const auto repository = testing::runTask(RemoteCatalogRepository::open(
        [link](QString name, Json arguments) { return link->call(std::move(name), std::move(arguments)); },
        [link] { return link->changesOf(QStringLiteral("pos")); },
        [link](QString name, Json arguments) { return link->command(std::move(name), std::move(arguments)); }));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t imported = testing::runTask(repository->importCatalog("b1", products));
        state.SetIterationTime(secondsSince(start));
        if (imported != productCount) {
            state.SkipWithError("the import was not answered");
            return;
        }
    }
    const auto sent = far.received("pos.importCatalog");
    // Takes the last frame sent, and gives 0 when there is none, because back() on an empty list
    // is undefined.
    state.counters["frame_bytes"] = sent.empty() ? 0 : double(sent.back().frame.size());
    // 16 << 20 is 16777216 bytes, so a frame of 4 MiB would show as 0.25.
    state.counters["frame_share_of_16MiB"] = sent.empty() ? 0 : double(sent.back().frame.size()) / (16 << 20);
}
BENCHMARK(importToTestHead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace kuvra
