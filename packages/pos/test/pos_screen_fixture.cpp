/*
 * Sets up and takes down the window that the till's screen tests run in, and gives them helpers to
 * feed products, open a shift, place widgets and save pictures. Window, providers and toasts all
 * lean on the fake till, so the till has to be in place before them and outlive them. The helpers
 * run the event loop until their effect is visible, except screenshotNow, which must not.
 */
#include "pos_screen_fixture.h"

#include "pos/application/pos_products.h"
#include "pos/application/pos_session_controller.h"

#include "core/providers/provider_scope.h"
#include "pos_fakes/till_test_shell.h"
#include "support/run_task.h"
#include "ui/molecules/app_toast.h"
#include "ui/molecules/overlay_clock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace kuvra::testing {

void PosScreen::SetUp()
{
    InBothLanguages::SetUp();
    // Set before the window exists, so that toasts run on the till's clock from the start.
    setOverlayClock(till.clock.get());
    window = themedWindow(QSize(1280, 800));
    window->setAutoFillBackground(true);
    ProviderScope::attach(window.get(), till.container);
    window->show();
    QApplication::setActiveWindow(window.get());
    // Keyboard focus needs an active window. A fatal failure here makes Google Test skip the test
    // body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

void PosScreen::TearDown()
{
    // The window goes first, while the providers and clock its widgets may use are still alive.
    window.reset();
    // Toasts still on their way out end on this clock before it goes.
    till.clock->advance(std::chrono::hours(1));
    // The till, and its clock, are destroyed after this method, so a pointer left here would
    // dangle.
    setOverlayClock(nullptr);
    InBothLanguages::TearDown();
}

void PosScreen::showProducts(const QList<PosProduct> &products)
{
    // Read before the push, so that the provider exists when the list comes. The wait compares the
    // whole list, because the store's opening list may arrive first.
    PosProducts &live = till.get(posProductsProvider);
    till.store->pushProducts(products);
    ASSERT_TRUE(spinUntil([&] { return live.state().hasValue() && live.latest() == products; }));
}

void PosScreen::openShift()
{
    PosSessionController &session = till.get(posSessionProvider);
    // Opening a shift needs a signed-in cashier, so the order matters; runTask finishes each step
    // before the next.
    runTask(session.loginWithPin(seed::ani.id, {}, QStringLiteral("1111")));
    runTask(session.openShift(QString(), 0));
}

void PosScreen::place(QWidget *w, const QRect &geometry)
{
    // The geometry is in the coordinates of w's parent, which this method does not change.
    w->setGeometry(geometry);
    w->show();
    QApplication::processEvents();
}

QString PosScreen::toast() const
{
    AppToastCard *card = currentAppToast();
    return card ? card->message() : QString();
}

void PosScreen::screenshot(QWidget *w, const QString &name) const
{
    QApplication::processEvents();
    // A toast caught halfway through its entrance would make the picture differ from run to run.
    if (AppToastCard *card = currentAppToast())
        spinUntil([card] { return card->entrance() == 1.0; });
    const QString file = TillTestShell::saveScreenshot(w, shot(name));
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

void PosScreen::screenshotNow(QWidget *w, const QString &name) const
{
    // Where TillTestShell keeps the screenshots.
    const QByteArray chosen = qgetenv("KUVRA_SCREENSHOT_DIR");
    const QString folder = chosen.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots")
                                            : QString::fromLocal8Bit(chosen);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(shot(name) + QStringLiteral(".png"));
    // grab() renders the widget directly, without returning to the event loop, so a passing state
    // is still there to be saved.
    EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
}

// Here the barcode comes before the SKU, while the struct has them the other way round. Both have
// the same type, so the compiler would not notice swapped arguments.
PosProduct product(const QString &id, const QString &name, Money price, std::int64_t stock,
                   std::optional<QString> barcode, std::optional<QString> sku)
{
    return {.id = id, .name = name, .price = price, .stock = stock, .sku = std::move(sku),
            .barcode = std::move(barcode)};
}

} // namespace kuvra::testing
