/*
 * Puts the register's product grid and cart into one window and saves pictures of them, from an
 * empty cart through discounts and a fruitless search to a failed load. Products go in through the
 * fixture's till, the grid turns them into cards, clicks on the cards fill the cart, and discounts
 * are set on the cart controller. The states in the first case build on one another, so its steps
 * depend on their order. The assertions wait for widgets to appear before the next picture is
 * taken.
 */
#include "pos_screen_fixture.h"

#include "pos/application/pos_cart_controller.h"
#include "pos/application/pos_products.h"
#include "pos/presentation/widgets/cart_line_tile.h"
#include "pos/presentation/widgets/cart_panel.h"
#include "pos/presentation/widgets/order_discount_row.h"
#include "pos/presentation/widgets/product_card.h"
#include "pos/presentation/widgets/product_grid.h"

#include "core/dialogs/modal_sheet.h"
#include "support/run_task.h"

#include <QApplication>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

namespace kuvra::testing {
namespace {

// The grid and the cart side by side as the register lays them out, in the states a cashier
// meets, saved for a person to look at.
class RegisterScreenshots : public PosScreen {
protected:
    QImage picture(const QColor &from, const QColor &to)
    {
        // A new QImage holds uninitialised pixels, so the fill has to cover the whole rectangle.
        // The gradient runs from the top left corner to the bottom right one.
        QImage image(320, 240, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 320, 240);
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(image.rect(), gradient);
        return image;
    }
};

TEST_P(RegisterScreenshots, GridAndCartStates)
{
    till.images->setImage("https://img.example/kopi.png", picture(QColor(0x6f4e37), QColor(0xd2b48c)));
    till.images->setImage("https://img.example/teh.png", picture(QColor(0xc0392b), QColor(0xf5b041)));
    QList<PosProduct> shop = {
        product("kopi", "Kopi Susu Gula Aren", 18000, 24, "8990001"),
        product("teh", "Es Teh Manis", 7000, 3, "8990002"),
        product("roti", "Roti Bakar Cokelat Keju Spesial Dengan Nama Yang Sangat Panjang", 12500, 0, "8990003"),
        product("air", "Air Mineral 600ml", 4000, 10),
        product("nasi", "Nasi Goreng", 25000, 40),
        product("mie", "Mie Ayam", 20000, -2),
        product("kentang", "Kentang Goreng", 15000, 11),
        product("susu", "Susu Cokelat", 9000, 1),
    };
    shop[0].imageUrl = QStringLiteral("https://img.example/kopi.png");
    shop[1].imageUrl = QStringLiteral("https://img.example/teh.png");
    // No picture is registered for this address, while roti and the last four products have no
    // address at all. The grid therefore meets a picture that loads, one that cannot be found and
    // none.
    shop[3].imageUrl = QStringLiteral("https://img.example/missing.png");
    // Four products land in each category: kopi, teh, air and susu are drinks, the other four
    // food.
    for (PosProduct &p : shop)
        p.category = p.id == "kopi" || p.id == "teh" || p.id == "air" || p.id == "susu" ? QStringLiteral("Minuman")
                                                                                          : QStringLiteral("Makanan");
    openShift();
    showProducts(shop);

    auto *grid = new ProductGrid(window.get());
    place(grid, QRect(0, 0, 859, 800));
    auto *divider = new QWidget(window.get());
    divider->setStyleSheet(QStringLiteral("background: #e4e4e7;"));
    place(divider, QRect(859, 0, 1, 800));
    auto *panel = new CartPanel([] {}, window.get());
    place(panel, QRect(860, 0, 420, 800));
    // The cards appear only once the event loop has run. Stopping here on failure keeps the clicks
    // below from being sent to a null card.
    ASSERT_TRUE(spinUntil([&] {
        return grid->findChild<ProductCard *>("product-kopi") && grid->findChild<ProductCard *>("product-air");
    }));
    screenshot(window.get(), "register-empty-cart");

    // Kopi is clicked twice, so before discounts the cart holds 2 x 18.000 + 7.000 + 25.000 =
    // 68.000.
    for (const char *key : {"kopi", "kopi", "teh", "nasi"})
        QTest::mouseClick(grid->findChild<ProductCard *>(QStringLiteral("product-") + key), Qt::LeftButton);
    PosCartController &cart = till.get(posCartProvider);
    // The type beside the number decides how it is read: 10 is a percentage here, 5000 below a
    // fixed sum.
    cart.setLineDiscount("kopi", std::nullopt, {DiscountType::percent, 10});
    QTest::mouseClick(panel->findChild<OrderDiscountRow *>(), Qt::LeftButton);
    cart.setOrderDiscount({DiscountType::fixed, 5000});
    screenshot(window.get(), "register-cart");

    QTest::mouseClick(panel->findChild<CartLineTile *>("line-teh"), Qt::LeftButton, {}, QPoint(20, 20));
    screenshot(window.get(), "register-line-discount");
    // The sheet has to go before the search, or it would still lie over the window.
    window->findChild<ModalSheet *>()->dismiss();

    QTest::keyClicks(grid->searchField(), "tidak ada");
    screenshot(grid, "grid-nothing-found");

    grid->resize(480, 800);
    // Without clearing the search, the narrow picture would still show the empty result.
    grid->searchField()->clear();
    screenshot(grid, "grid-narrow");
}

TEST_P(RegisterScreenshots, LoadingFailure)
{
    // The store is made to fail before the grid exists, so the grid never gets a list of products
    // to show.
    till.store->failWatchers(std::make_exception_ptr(std::runtime_error("disk gone")));
    auto *grid = new ProductGrid(window.get());
    grid->setGeometry(0, 0, 859, 600);
    grid->show();
    // This picture has to come before the wait below, which runs the event loop until the error
    // has replaced the loading state.
    screenshotNow(grid, "grid-loading");
    ASSERT_TRUE(spinUntil([&] { return grid->findChild<QWidget *>("products-error") != nullptr; }));
    screenshot(grid, "grid-error");
}

KUVRA_BOTH_LANGUAGES(RegisterScreenshots);

} // namespace
} // namespace kuvra::testing
