// One keystroke in the till's product search: the filter over the branch's products, the grid's
// new cards and the window's repaint, which on the offscreen platform draws into an image in
// memory just as the app draws on screen. Measured over 5,000 products
// against the same over 50 in the same run (the grid makes cards for the rows in view only, so
// the two should cost about the same) and against the bare PosProduct::matches loop over the
// 5,000. The goal is one 16 ms frame per keystroke.
#include "pos/application/pos_products.h"
#include "pos/presentation/widgets/product_grid.h"
#include "pos/presentation/widgets/product_tiles.h"

#include "core/providers/provider_scope.h"
#include "pos_fakes/fake_till.h"
#include "support/run_task.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <chrono>
#include <memory>

namespace {

using kuvra::PosProduct;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Half the products hold "alpha" in their names and half "beta", so each keystroke below changes
// what the grid shows while keeping a 50-product grid as full as a 5,000-product one.
QList<PosProduct> shopOf(int count)
{
    QList<PosProduct> products;
    for (int i = 0; i < count; ++i) {
        products.append({.id = QStringLiteral("p%1").arg(i),
                         .name = QStringLiteral("Produk %1 %2").arg(i).arg(i % 2 == 0 ? "Alpha" : "Beta"),
                         .price = 1000 + i,
                         .stock = i % 13,
                         .sku = QStringLiteral("SKU-%1").arg(i),
                         .barcode = QStringLiteral("899%1").arg(i, 7, 10, QLatin1Char('0'))});
    }
    return products;
}

// A till window 900 by 700 showing the grid over count products.
struct GridWindow {
    explicit GridWindow(int count)
    {
        window->resize(900, 700);
        kuvra::applyTheme(window.get(), kuvra::BrandThemeMaterialX::light());
        kuvra::ProviderScope::attach(window.get(), till.container);
        kuvra::PosProducts &products = till.get(kuvra::posProductsProvider);
        const QList<PosProduct> list = shopOf(count);
        till.store->pushProducts(list);
        kuvra::testing::spinUntil([&] { return products.latest().size() == count; });
        grid = new kuvra::ProductGrid(window.get());
        grid->setGeometry(window->rect());
        window->show();
        QApplication::processEvents();
    }

    // Types query over what the field holds; the window lays out and repaints before this returns.
    void keystroke(const QString &query)
    {
        grid->searchField()->setText(query);
        QApplication::processEvents();
    }

    kuvra::testing::FakeTill till;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    kuvra::ProductGrid *grid = nullptr;
};

void gridKeystroke(benchmark::State &state)
{
    GridWindow large(5000);
    GridWindow small(50);
    const QList<PosProduct> bare = shopOf(5000);
    const QString queries[] = {QStringLiteral("alpha"), QStringLiteral("beta")};
    double largeSeconds = 0;
    double smallSeconds = 0;
    double bareSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        const QString &query = queries[round++ % 2];
        auto start = std::chrono::steady_clock::now();
        large.keystroke(query);
        const double thisRound = secondsSince(start);
        largeSeconds += thisRound;

        start = std::chrono::steady_clock::now();
        small.keystroke(query);
        smallSeconds += secondsSince(start);

        start = std::chrono::steady_clock::now();
        int kept = 0;
        for (const PosProduct &product : bare)
            kept += product.matches(query) ? 1 : 0;
        benchmark::DoNotOptimize(kept);
        bareSeconds += secondsSince(start);
        state.SetIterationTime(thisRound);
    }
    const double n = double(state.iterations());
    state.counters["ms_5000"] = 1000 * largeSeconds / n;
    state.counters["ms_50"] = 1000 * smallSeconds / n;
    state.counters["ms_bare_matches_5000"] = 1000 * bareSeconds / n;
    state.counters["ratio_5000_to_50"] = largeSeconds / smallSeconds;
    state.counters["ratio_to_bare"] = largeSeconds / bareSeconds;
}
BENCHMARK(gridKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
