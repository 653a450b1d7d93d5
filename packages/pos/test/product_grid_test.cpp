/*
 * Drives the product pane with real mouse and key events and checks its layout, stock limits,
 * search, scanning, pictures, load states, category chips and card reuse. Products reach the grid
 * either through showProducts or from the seeded store, and taps and codes end up in the cart
 * provider and in a toast, which the tests read back. Time moves only when a test advances the
 * till's clock, while answers from the store, the images and the scanner arrive through the event
 * loop and are waited for with spinUntil. Expected texts come in pairs through say(), Indonesian
 * first and English second.
 */
#include "pos_screen_fixture.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_products.h"
#include "pos/application/product_filter.h"
#include "pos/ports/pos_ports.h"
#include "pos/presentation/widgets/pos_product_image.h"
#include "pos/presentation/widgets/product_card.h"
#include "pos/presentation/widgets/product_grid.h"
#include "pos/presentation/widgets/product_tiles.h"

#include "support/run_task.h"
#include "sync/shared_result.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/app_chip.h"
#include "ui/atoms/app_icon_button.h"
#include "ui/atoms/count_badge.h"
#include "ui/molecules/app_toast.h"
#include "ui/organisms/app_empty_state.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTest>

using namespace std::chrono_literals;

namespace kuvra::testing {
namespace {

class ProductGridScreen : public PosScreen {
protected:
    // The window is the grid's parent and so owns it. Tests that need the grid gone earlier delete
    // it themselves, which also removes it from the window.
    ProductGrid *showGrid(int width = 900, int height = 700)
    {
        auto *grid = new ProductGrid(window.get());
        place(grid, QRect(0, 0, width, height));
        return grid;
    }
    // Cards are found by object name: the product id, or "id:variant" for a variant. The result is
    // null while the product has no card, which is normal for rows outside the view.
    ProductCard *card(ProductGrid *grid, const QString &key)
    {
        return grid->findChild<ProductCard *>(QStringLiteral("product-") + key);
    }
    // Dereferences the cart without a check, so a cart must exist. It is read from the provider on
    // each call and therefore reflects the latest tap.
    const PosCart &cart() { return *till.get(posCartProvider).cart(); }
    // The stack's current page tells the grid's state: its object name is products-loading,
    // products-error or products-empty, or the page is the tiles widget itself.
    QWidget *shownContent(ProductGrid *grid)
    {
        return grid->findChild<QStackedWidget *>(QStringLiteral("product-content"))->currentWidget();
    }
};

TEST_P(ProductGridScreen, ColumnsFollowThePaneWidthHeldToTwoUpToSix)
{
    QList<PosProduct> many;
    // Fourteen products leave a second row even at six columns, so the card at index columns, the
    // first one below p0, exists at each width tested.
    for (int i = 0; i < 14; ++i)
        many.append(product(QStringLiteral("p%1").arg(i), QStringLiteral("Produk %1").arg(i), 1000, 20));
    showProducts(many);
    ProductGrid *grid = showGrid();
    // The widths fit one column per 170 pixels: 340 gives 2 and 510 gives 3. At 339 that would be
    // 1, raised to 2, and at 1200 it would be 7, cut to 6.
    for (const auto &[width, columns] : {std::pair{339, 2}, {340, 2}, {510, 3}, {1200, 6}}) {
        SCOPED_TRACE(width);
        grid->resize(width, 700);
        QApplication::processEvents();
        // Cards in one column share their left edge, so the number of distinct x values is the
        // column count, however many rows are shown.
        QSet<int> lefts;
        for (ProductCard *shown : grid->tiles()->shownCards())
            lefts.insert(shown->x());
        EXPECT_EQ(lefts.size(), columns);
        const QRect first = card(grid, QStringLiteral("p0"))->geometry();
        const QRect second = card(grid, QStringLiteral("p1"))->geometry();
        const QRect below = card(grid, QStringLiteral("p%1").arg(columns))->geometry();
        EXPECT_EQ(first.topLeft(), QPoint(12, 12));
        EXPECT_EQ(first.height(), 150);
        // QRect::right() is left + width - 1, so the extra 1 is taken off to get the true gap. The
        // horizontal gap may be a pixel out because the pane width need not divide evenly; the
        // vertical one must be exactly 10.
        EXPECT_NEAR(second.left() - first.right() - 1, 10, 1);
        EXPECT_EQ(below.top() - first.bottom() - 1, 10);
    }
}

TEST_P(ProductGridScreen, StockBadgesAndOutOfStockCardsThatCannotBeTapped)
{
    // The stock values sit on both sides of each limit: 0 and -3 count as sold out, 1 and 10 show
    // how many are left, and 11 shows no badge.
    showProducts({product("none", "Kosong", 5000, 0), product("minus", "Minus", 5000, -3),
                  product("one", "Satu", 5000, 1), product("ten", "Sepuluh", 5000, 10),
                  product("eleven", "Sebelas", 5000, 11)});
    ProductGrid *grid = showGrid();
    const struct {
        const char *key;
        QString badge;
        bool tappable;
    } cases[] = {
        {"none", say("Habis", "Out of stock"), false},
        {"minus", say("Habis", "Out of stock"), false},
        {"one", say("Sisa 1", "1 left"), true},
        {"ten", say("Sisa 10", "10 left"), true},
        {"eleven", QString(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        ProductCard *shown = card(grid, c.key);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->stockBadgeText(), c.badge);
        // Without a badge text the badge widget must not exist at all; a hidden one would fail
        // here.
        EXPECT_EQ(shown->findChild<QWidget *>("stock-badge") != nullptr, !c.badge.isEmpty());
        EXPECT_EQ(shown->isEnabled(), c.tappable);
        EXPECT_EQ(shown->findChild<PosProductImage *>()->dimmed(), !c.tappable);
        EXPECT_EQ(shown->findChild<QWidget *>("price")->accessibleName(), QStringLiteral("Rp5.000"));
    }
    // A tap on a sold-out card is swallowed silently: no cart line and no warning toast either.
    QTest::mouseClick(card(grid, "none"), Qt::LeftButton);
    EXPECT_TRUE(cart().isEmpty());
    EXPECT_EQ(toast(), QString());
}

TEST_P(ProductGridScreen, TappingPastTheStockWarnsAndTheCircleShowsTheCartsQuantity)
{
    showProducts({product("roti", "Roti Bakar", 12000, 2)});
    ProductGrid *grid = showGrid();
    ProductCard *roti = card(grid, "roti");
    // The circle exists from the start and is merely hidden while the cart holds none of the
    // product, so it can be looked up before the first tap.
    EXPECT_FALSE(roti->findChild<CountBadge *>("qty-circle")->isVisible());

    QStringList toasts;
    QList<AppAlertTone> tones;
    // With a stock of 2, the third tap is refused and the quantity stays at 2. Toast and tone are
    // noted after each tap because the next toast takes the place of the current one.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(roti, Qt::LeftButton);
        toasts.append(toast());
        tones.append(currentAppToast()->tone());
    }
    EXPECT_EQ(toasts, (QStringList{say("Roti Bakar ditambahkan", "Roti Bakar added"),
                                   say("Roti Bakar ditambahkan", "Roti Bakar added"),
                                   say("Stok Roti Bakar hanya 2", "Only 2 of Roti Bakar in stock")}));
    EXPECT_EQ(tones, (QList<AppAlertTone>{AppAlertTone::success, AppAlertTone::success, AppAlertTone::warning}));
    auto *circle = roti->findChild<CountBadge *>("qty-circle");
    EXPECT_TRUE(circle->isVisible());
    EXPECT_EQ(circle->text(), "2");
    EXPECT_EQ(cart().qtyOf("roti"), 2);

    // The toast lasts 1400 ms on the till's clock: it is still there after 1399 ms and gone one
    // millisecond later. The clock has not been advanced since the third tap, so the count starts
    // there.
    till.clock->advance(1399ms);
    EXPECT_NE(currentAppToast(), nullptr);
    till.clock->advance(1ms);
    EXPECT_EQ(currentAppToast(), nullptr);
}

TEST_P(ProductGridScreen, TwoVariantsOfOneItemAreTwoLinesEachHeldToItsOwnStock)
{
    ProductGrid *grid = showGrid();
    // This test uses the seeded products instead of showProducts. They arrive through the event
    // loop, so the cards do not exist yet when showGrid returns.
    ASSERT_TRUE(spinUntil([&] { return card(grid, seed::kopi + ":" + seed::kopiBesar) != nullptr; }));
    ProductCard *besar = card(grid, seed::kopi + ":" + seed::kopiBesar);
    ProductCard *kecil = card(grid, seed::kopi + ":" + seed::kopiKecil);
    // Besar has a stock of 2, so the third tap is refused with a warning naming the variant. Kecil
    // can still be added afterwards, which shows that the limit is kept per variant and not per
    // item.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(besar, Qt::LeftButton);
    EXPECT_EQ(toast(), say("Stok Kopi Susu Besar hanya 2", "Only 2 of Kopi Susu Besar in stock"));
    QTest::mouseClick(kecil, Qt::LeftButton);
    EXPECT_EQ(toast(), say("Kopi Susu Kecil ditambahkan", "Kopi Susu Kecil added"));

    ASSERT_EQ(cart().lines.size(), 2);
    EXPECT_EQ(cart().qtyOf(seed::kopi, seed::kopiBesar), 2);
    EXPECT_EQ(cart().qtyOf(seed::kopi, seed::kopiKecil), 1);
    EXPECT_EQ(besar->findChild<CountBadge *>("qty-circle")->text(), "2");
    EXPECT_EQ(kecil->findChild<CountBadge *>("qty-circle")->text(), "1");
}

TEST_P(ProductGridScreen, TypingFiltersAndASubmittedCodeIsAddedOrReported)
{
    showProducts({product("roti", "Roti Bakar", 12000, 5, "8990003", "RB-01"),
                  product("kopi", "Kopi Susu", 15000, 5, "8990001", "KS-S")});
    ProductGrid *grid = showGrid();
    QLineEdit *search = grid->searchField();
    EXPECT_EQ(search->placeholderText(),
              say("Cari nama, SKU, atau scan barcode…", "Search name or SKU, or scan a barcode…"));

    // Typing narrows by name, sku or barcode, ignoring case.
    QTest::keyClicks(search, "rb-");
    EXPECT_EQ(grid->tiles()->products().size(), 1);
    // The filter holds the text as typed; ignoring case is left to the matching.
    EXPECT_EQ(till.get(productFilterProvider).filter()->query, "rb-");
    search->clear();

    // The cases run in order against one cart, so rotiInCart is a running total: 1 after the
    // barcode, 2 after the other code, then unchanged.
    struct Case {
        const char *typed;
        QString toast;
        std::int64_t rotiInCart;
        QString fieldAfter;
    };
    // Codes are trimmed before the lookup, so "  8990003  " finds Roti and the message names XYZ-9
    // without its spaces. A code that was added empties the field; a code that was not found stays
    // exactly as typed, spaces included, so it can be corrected.
    const Case cases[] = {
        {"  8990003  ", say("Roti Bakar ditambahkan", "Roti Bakar added"), 1, QString()},
        {"RB-01", say("Roti Bakar ditambahkan", "Roti Bakar added"), 2, QString()},
        {"rb-01", QString(), 2, "rb-01"}, // the code's case counts, but the name search still shows Roti
        {" XYZ-9 ", say("Kode XYZ-9 tidak ditemukan", "Code XYZ-9 not found"), 2, " XYZ-9 "},
        {"   ", QString(), 2, "   "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        search->clear();
        till.clock->advance(5s); // the last toast has gone
        QTest::keyClicks(search, c.typed);
        QTest::keyClick(search, Qt::Key_Return);
        EXPECT_EQ(toast(), c.toast);
        EXPECT_EQ(cart().qtyOf("roti"), c.rotiInCart);
        EXPECT_EQ(search->text(), c.fieldAfter);
        // Focus has to stay in the field after success and failure alike, so the next code can be
        // entered without a click.
        EXPECT_EQ(QApplication::focusWidget(), search);
    }
    // The last case submitted nothing but spaces, which counts as no code at all and not as one
    // that was not found.
    EXPECT_EQ(currentAppToast(), nullptr);
}

TEST_P(ProductGridScreen, AScannedCodeIsAddedAndWithoutAScannerTheIconDoesNothing)
{
    showProducts({product("kopi", "Kopi Susu", 15000, 5, "8990001")});
    {
        ProductGrid *grid = showGrid();
        auto *scan = grid->findChild<AppIconButton *>("search-scan");
        EXPECT_TRUE(scan->isVisible());
        // With no scanner provided the icon is still drawn, but it carries no action, so the click
        // below has nothing to run.
        EXPECT_FALSE(scan->hasAction());
        QTest::mouseClick(scan, Qt::LeftButton);
        EXPECT_TRUE(cart().isEmpty());

        // Typed text turns the icon into the clear button, which empties field and filter.
        QTest::keyClicks(grid->searchField(), "ko");
        auto *clear = grid->findChild<AppIconButton *>("search-clear");
        EXPECT_TRUE(clear->isVisible());
        EXPECT_FALSE(scan->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        EXPECT_EQ(grid->searchField()->text(), QString());
        EXPECT_EQ(till.get(productFilterProvider).filter()->query, QString());
        EXPECT_TRUE(scan->isVisible());
        // The first grid was built without a scanner. It goes before the provider is overridden,
        // so that the second grid starts out with one.
        delete grid;
    }

    // The first scan returns a code with spaces around it, which must be trimmed before the
    // lookup. After that the list is empty and the scanner answers nullopt, meaning the user
    // cancelled.
    QStringList answers{QStringLiteral(" 8990001 ")};
    int scans = 0;
    // The lambda holds answers and scans by reference, so both must outlive every scan it starts;
    // here they live until the test ends.
    const PosScanner scanner = [&](QWidget *) -> QCoro::Task<std::optional<QString>> {
        ++scans;
        if (answers.isEmpty())
            co_return std::nullopt;
        co_return answers.takeFirst();
    };
    till.container->overrideWithValue(posScannerProvider, std::make_shared<PosScanner>(scanner));
    ProductGrid *grid = showGrid();
    auto *scan = grid->findChild<AppIconButton *>("search-scan");
    EXPECT_EQ(scan->toolTip(), say("Pindai barcode", "Scan barcode"));
    QTest::mouseClick(scan, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !cart().isEmpty(); }));
    EXPECT_EQ(cart().qtyOf("kopi"), 1);
    EXPECT_EQ(toast(), say("Kopi Susu ditambahkan", "Kopi Susu added"));
    EXPECT_EQ(grid->searchField()->text(), QString());

    QTest::mouseClick(scan, Qt::LeftButton); // cancelled: nothing changes
    // A cancelled scan leaves no visible trace, so the call counter is what shows that it took
    // place. The events processed next let the grid handle the empty answer before the cart is
    // checked.
    ASSERT_TRUE(spinUntil([&] { return scans == 2; }));
    QApplication::processEvents();
    EXPECT_EQ(cart().qtyOf("kopi"), 1);
}

TEST_P(ProductGridScreen, PicturesAndThePlaceholder)
{
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    till.images->setImage("https://img.example/kopi.png", red);
    PosProduct blank = product("blank", "Tanpa Gambar", 1000, 5);
    // An address made up of spaces counts as no picture: the placeholder shows and no request is
    // sent, as the list of requests below confirms.
    blank.imageUrl = QStringLiteral("   ");
    PosProduct broken = product("broken", "Gambar Rusak", 1000, 5);
    broken.imageUrl = QStringLiteral("https://img.example/missing.png");
    PosProduct shown = product("shown", "Kopi", 1000, 5);
    shown.imageUrl = QStringLiteral("https://img.example/kopi.png");
    showProducts({blank, broken, shown});
    ProductGrid *grid = showGrid();

    const auto imageOf = [&](const char *key) { return card(grid, key)->findChild<PosProductImage *>(); };
    // Failing and succeeding loads both leave the loading state, so waiting for that covers the
    // two outcomes without assuming which one ends first.
    ASSERT_TRUE(spinUntil([&] { return imageOf("broken")->state() != PosProductImage::State::loading; }));
    ASSERT_TRUE(spinUntil([&] { return imageOf("shown")->state() != PosProductImage::State::loading; }));
    EXPECT_EQ(imageOf("blank")->state(), PosProductImage::State::placeholder);
    EXPECT_EQ(imageOf("broken")->state(), PosProductImage::State::placeholder);
    EXPECT_EQ(imageOf("shown")->state(), PosProductImage::State::picture);
    // One request per usable address, in card order. A repeated request for the failed picture
    // would show up here as an extra entry.
    EXPECT_EQ(till.images->requests(),
              (QStringList{"https://img.example/missing.png", "https://img.example/kopi.png"}));

    // The picture covers its area: its middle is the picture's colour.
    PosProductImage *picture = imageOf("shown");
    const QImage drawn = picture->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(Qt::red));

    // The icon takes 0.42 of the shorter side, held between 18 and 56 pixels: 100x80 gives 33.6,
    // 30x30 would give 12.6 and is raised to 18, and 400x300 would give 126 and is cut to 56.
    EXPECT_DOUBLE_EQ(PosProductImage::placeholderIconPixels(QSizeF(100, 80)), 0.42 * 80);
    EXPECT_DOUBLE_EQ(PosProductImage::placeholderIconPixels(QSizeF(30, 30)), 18);
    EXPECT_DOUBLE_EQ(PosProductImage::placeholderIconPixels(QSizeF(400, 300)), 56);
}

TEST_P(ProductGridScreen, LoadingFailureAndRetry)
{
    // Must come before the grid is built, so that its very first load fails.
    till.store->failWatchers(std::make_exception_ptr(std::runtime_error("disk gone")));
    auto *grid = new ProductGrid(window.get());
    // The grid is built by hand here so that its initial page can be read before place() lays it
    // out.
    EXPECT_EQ(shownContent(grid)->objectName(), "products-loading");
    place(grid, QRect(0, 0, 900, 700));
    ASSERT_TRUE(spinUntil([&] { return shownContent(grid)->objectName() == "products-error"; }));
    auto *failure = shownContent(grid)->findChild<AppEmptyState *>();
    EXPECT_EQ(failure->findChild<QWidget *>("title")->accessibleName(),
              say("Gagal memuat data.", "Couldn't load the data."));
    EXPECT_EQ(failure->findChild<QWidget *>("message")->accessibleName(),
              say("Terjadi kesalahan. Silakan coba lagi.", "Something went wrong. Please try again."));
    EXPECT_EQ(failure->actionButton()->label(), say("Coba Lagi", "Try again"));
    EXPECT_TRUE(grid->searchField()->isEnabled());

    // The fault is lifted before the click, so the load started by the retry can succeed.
    till.store->failWatchers(nullptr);
    QTest::mouseClick(failure->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return shownContent(grid) == grid->tiles(); }));
    EXPECT_EQ(grid->tiles()->products().size(), 3); // Kopi Kecil, Kopi Besar, Roti

    // Nothing under the filter.
    QTest::keyClicks(grid->searchField(), "zzz");
    // No wait is needed: the filter is applied while the keys are handled. An empty result has its
    // own page, distinct from the error page.
    EXPECT_EQ(shownContent(grid)->objectName(), "products-empty");
    EXPECT_EQ(shownContent(grid)->findChild<QWidget *>("title")->accessibleName(),
              say("Produk Tidak Ditemukan", "No products found"));
    EXPECT_EQ(shownContent(grid)->findChild<QWidget *>("message")->accessibleName(),
              say("Coba ubah kata kunci atau kategori.", "Try a different keyword or category."));
}

TEST_P(ProductGridScreen, CategoryChipsAllFirstThenTheSortedCategories)
{
    ProductGrid *grid = showGrid();
    ASSERT_TRUE(spinUntil([&] { return grid->findChild<AppChip *>("category-Minuman") != nullptr; }));
    QApplication::processEvents();
    QList<AppChip *> chips;
    // Hidden chips are left out, and the rest are sorted by x because findChildren does not return
    // them in screen order.
    for (AppChip *chip : grid->findChildren<AppChip *>())
        if (chip->isVisibleTo(grid))
            chips.append(chip);
    std::sort(chips.begin(), chips.end(), [](AppChip *a, AppChip *b) { return a->x() < b->x(); });
    QStringList labels;
    for (AppChip *chip : chips)
        labels.append(chip->label());
    ASSERT_EQ(labels, (QStringList{say("Semua", "All"), "Makanan", "Minuman"}));
    EXPECT_TRUE(chips.first()->selected());

    // Text and category apply together: "a" within Makanan leaves Roti Bakar alone, and going back
    // to all keeps the "a" and gives two products.
    QTest::keyClicks(grid->searchField(), "a");
    QTest::mouseClick(grid->findChild<AppChip *>("category-Makanan"), Qt::LeftButton);
    EXPECT_TRUE(grid->findChild<AppChip *>("category-Makanan")->selected());
    EXPECT_FALSE(grid->findChild<AppChip *>("category-all")->selected());
    EXPECT_EQ(grid->searchField()->text(), "a"); // a chip leaves the text alone
    ASSERT_EQ(grid->tiles()->products().size(), 1);
    EXPECT_EQ(grid->tiles()->products().first().name, "Roti Bakar");
    QTest::mouseClick(grid->findChild<AppChip *>("category-all"), Qt::LeftButton);
    EXPECT_EQ(grid->tiles()->products().size(), 2); // Kopi Susu Besar and Roti Bakar hold an "a"; Kecil does not
}

TEST_P(ProductGridScreen, OnlyTheRowsInViewHaveCards)
{
    QList<PosProduct> many;
    for (int i = 0; i < 5000; ++i)
        many.append(product(QStringLiteral("p%1").arg(i), QStringLiteral("Produk %1").arg(i), 1000 + i, 20));
    showProducts(many);
    ProductGrid *grid = showGrid(900, 700);
    ProductTiles *tiles = grid->tiles();
    // A row takes 160 pixels, a 150 pixel card and a 10 pixel gap. The 2 extra rows allow for
    // partly visible ones at the top and bottom: a viewport 600 high gives 3 + 2 = 5 rows.
    const int perView = tiles->columns() * (tiles->viewport()->height() / 160 + 2);
    EXPECT_LE(tiles->shownCards().size(), perView);
    // Counts every card under the tiles, shown or not, so cards that were merely hidden instead of
    // reused or deleted would break the limit.
    EXPECT_LE(tiles->findChildren<ProductCard *>().size(), perView);

    tiles->verticalScrollBar()->setValue(tiles->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_NE(card(grid, "p4999"), nullptr);
    EXPECT_EQ(card(grid, "p0"), nullptr);
    EXPECT_LE(tiles->findChildren<ProductCard *>().size(), perView);
    // The tap proves that the card at the bottom acts on the product it now shows, not on one it
    // may have shown before scrolling.
    QTest::mouseClick(card(grid, "p4999"), Qt::LeftButton);
    EXPECT_EQ(cart().qtyOf("p4999"), 1);
}

TEST_P(ProductGridScreen, AnswersThatArriveAfterThePaneHasGoneChangeNothing)
{
    PosProduct kopi = product("kopi", "Kopi Susu", 15000, 5, "8990001");
    kopi.imageUrl = QStringLiteral("https://img.example/kopi.png");
    till.images->setImage(*kopi.imageUrl, QImage(4, 4, QImage::Format_RGB32));
    showProducts({kopi});
    // Image answers are held back before the grid is shown, so its request is still open when the
    // grid is deleted.
    till.images->hold();
    SharedResult<std::optional<QString>> scanned;
    const PosScanner scanner = [scanned](QWidget *) -> QCoro::Task<std::optional<QString>> {
        // A lambda's captures live in the closure, not in the coroutine frame. This local copy
        // keeps the shared result alive across the co_await even if the closure is destroyed
        // meanwhile.
        const SharedResult<std::optional<QString>> answer = scanned;
        std::optional<QString> code = co_await answer.wait();
        co_return code;
    };
    till.container->overrideWithValue(posScannerProvider, std::make_shared<PosScanner>(scanner));
    QPointer<ProductGrid> grid = showGrid();
    ASSERT_EQ(till.images->requests().size(), 1);
    QTest::mouseClick(grid->findChild<AppIconButton *>("search-scan"), Qt::LeftButton);
    // Both the picture and the scan are still pending at this point.
    delete grid.data();

    // The code belongs to a product in stock, so a handler that ignored the grid's deletion would
    // add Kopi Susu and show a toast, or touch freed memory.
    scanned.setValue(QStringLiteral("8990001"));
    till.images->release();
    QApplication::processEvents();
    EXPECT_TRUE(cart().isEmpty());
    EXPECT_EQ(currentAppToast(), nullptr);
}

// TEST_P bodies run only for a suite that has been instantiated, so the fixture must be named
// here.
KUVRA_BOTH_LANGUAGES(ProductGridScreen);

} // namespace
} // namespace kuvra::testing
