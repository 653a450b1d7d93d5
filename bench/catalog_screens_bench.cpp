// The catalog's screens offscreen, over the owner's link to the test Head: the products tab of
// 10,000 products filtered per keystroke (against a plain loop over the same names in the same
// run; the aim is below 16 ms a keystroke), and a report of 100,000 sales shown from the Head's
// answer to its first layout (the aim is under a second).
#include "catalog/remote/remote_catalog_repository.h"
#include "catalog/ui/catalog_page.h"
#include "catalog/ui/products_tab.h"
#include "catalog/ui/sales_page.h"

#include "core/providers/provider_container.h"
#include "section_head/section_head.h"
#include "support/run_task.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"
#include "ui/molecules/app_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>

namespace kuvra {
namespace {

using Json = nlohmann::json;
using testing::runTask;
using testing::SectionHead;
using testing::spinUntil;

// Drives two real catalog pages in a window, with the data coming from a test Head through the
// remote repository. The products benchmark loads its list first and then times single key
// presses; the sales benchmark holds back the Head's answer so that timing starts with its
// release. A separate loop over plain strings gives a scale for the filter.
constexpr int productCount = 10000;
constexpr int saleCount = 100000;

// Optional fields are sent as explicit nulls. Product 21 has barcode 899121, is inactive because
// 21 divides by 7, and has a stock of 21 in branch b1.
Json products()
{
    Json rows = Json::array();
    for (int i = 0; i < productCount; ++i)
        rows.push_back(Json{{"id", "item-" + std::to_string(i)}, {"variantId", nullptr},
                            {"name", "Produk nomor " + std::to_string(i)}, {"price", 1000 + i * 25},
                            {"sku", "SKU-" + std::to_string(i)},
                            {"barcode", i % 3 == 0 ? Json("8991" + std::to_string(i)) : Json(nullptr)},
                            {"category", nullptr}, {"unit", nullptr}, {"active", i % 7 != 0},
                            {"stock", {{"b1", i % 50}}}});
    return rows;
}

// The total is a fixed figure, not the sum of the sales, and they share one time, cashier and
// method.
Json report()
{
    Json sales = Json::array();
    for (int i = 0; i < saleCount; ++i)
        sales.push_back(Json{{"number", "S-" + std::to_string(i)}, {"at", "2026-03-05T01:30:00Z"},
                             {"cashierName", "Sari"}, {"method", "cash"}, {"total", 1000 + i}});
    return Json{{"branchId", "b1"}, {"day", "2026-03-05"}, {"saleCount", saleCount}, {"total", 123456789},
                {"byMethod", {{"cash", 123456789}}}, {"topProducts", Json::array()}, {"sales", sales}};
}

// The window comes last so that it is destroyed first, taking any page still parented to it along
// while the provider scope, the repository and the Head's link are alive.
struct Rig {
    SectionHead far;
    std::shared_ptr<RemoteCatalogRepository> repository;
    std::shared_ptr<ProviderContainer> scope = ProviderContainer::create();
    QWidget window;

    Rig()
    {
        far.answer("pos.branches", Json::parse(R"([{"id": "b1", "name": "Bogor"}])"));
        ShellLink *link = &far.link();
        repository = runTask(RemoteCatalogRepository::open(
            [link](QString name, Json arguments) { return link->call(std::move(name), std::move(arguments)); },
            [link] { return link->changesOf(QStringLiteral("pos")); },
            [link](QString name, Json arguments) { return link->command(std::move(name), std::move(arguments)); }));
        // Put in place before any page is built, so pages that read this provider get the
        // repository on the test Head.
        scope->overrideWithValue<CatalogRepository>(catalogRepositoryProvider, repository);
        applyTheme(&window, BrandThemeMaterialX::light());
        window.resize(1024, 720);
        window.show();
    }
};

void ProductsTabFilterPerKeystroke(benchmark::State &state)
{
    Rig rig;
    // The answer is set before the page exists, so the page's first request can be met.
    rig.far.answer("pos.products", products());
    auto *page = new CatalogPage(*rig.scope, [] () -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; },
                                 &rig.window);
    page->resize(rig.window.size());
    page->show();
    // Typing starts once the full list is shown; otherwise the first keys would filter a partly
    // loaded or empty one.
    spinUntil([&] { return page->products()->shown().size() == productCount; }, std::chrono::seconds(30));
    QLineEdit *search = page->findChild<AppField *>(QStringLiteral("product-search"))->lineEdit();
    const QString typed = QStringLiteral("nomor 12");
    int at = 0;
    for (auto _ : state) {
        // After the 8 characters are typed the field is emptied and typing starts over. The
        // clearing is timed too, so the 9th, 17th and later such rounds carry it on top of their
        // key press.
        if (at == typed.size()) {
            search->clear();
            at = 0;
        }
        QTest::keyClick(search, typed.at(at++).toLatin1());
        // Runs the work the key press has queued, so that it counts towards this keystroke.
        QApplication::processEvents();
    }
    // Depends on how much of the text was in the field when the last round ended, so it can differ
    // between runs.
    state.counters["shown"] = double(page->products()->shown().size());
}
BENCHMARK(ProductsTabFilterPerKeystroke)->Unit(benchmark::kMillisecond);

// The same search as a plain loop over the names, for scale.
void PlainLoopOverNames(benchmark::State &state)
{
    QStringList names;
    for (int i = 0; i < productCount; ++i)
        names.append(QStringLiteral("Produk nomor %1").arg(i));
    // Matches the numbers that begin with 12, which are 12, 120 to 129 and 1200 to 1299: 1 + 10 +
    // 100 = 111 names of the 10,000.
    const QString needle = QStringLiteral("nomor 12");
    for (auto _ : state) {
        int found = 0;
        for (const QString &name : names)
            found += name.toLower().contains(needle) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(PlainLoopOverNames)->Unit(benchmark::kMillisecond);

void SalesReportOf100kSales(benchmark::State &state)
{
    qputenv("TZ", "Asia/Jakarta");
    tzset();
    Rig rig;
    const Json answer = report();
    for (auto _ : state) {
        state.PauseTiming();
        // Holding the answer lets the page be built and shown with timing paused. The wait for one
        // held call makes sure the request has reached the Head before there is anything to
        // release.
        rig.far.hold("pos.salesReport");
        auto *page = new SalesPage(*rig.scope, Clock::system(), &rig.window);
        page->resize(rig.window.size());
        page->show();
        spinUntil([&] { return rig.far.heldCount("pos.salesReport") == 1; });
        state.ResumeTiming();
        rig.far.releaseWith("pos.salesReport", 0, answer);
        auto *list = page->findChild<QListView *>(QStringLiteral("sales-list"));
        // The rows appear only as the event loop runs, so this wait is part of the time measured.
        spinUntil([&] { return list->model()->rowCount() == saleCount; }, std::chrono::seconds(60));
        // repaint paints at once instead of queueing an update, which puts the first drawing of
        // the rows inside the timing.
        rig.window.repaint();
        QApplication::processEvents();
        state.PauseTiming();
        // Holding ends and the page goes while timing is paused, so the next round starts with a
        // new page and a new held call.
        rig.far.stopHolding("pos.salesReport");
        delete page;
        state.ResumeTiming();
    }
}
BENCHMARK(SalesReportOf100kSales)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace kuvra
