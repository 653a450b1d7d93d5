#include "pos_screen_fixture.h"

#include "pos/application/pos_products.h"
#include "pos/application/pos_session_controller.h"

#include "core/providers/provider_scope.h"
#include "support/run_task.h"
#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"
#include "ui/molecules/app_toast.h"
#include "ui/molecules/overlay_clock.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace kuvra::testing {

void PosScreen::SetUp()
{
    setAppLanguage(GetParam());
    registerAppFonts();
    if (!qobject_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    setOverlayClock(till.clock.get());
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    window->setAutoFillBackground(true);
    applyTheme(window.get(), BrandThemeMaterialX::light());
    ProviderScope::attach(window.get(), till.container);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

void PosScreen::TearDown()
{
    window.reset();
    // Toasts still on their way out end on this clock before it goes.
    till.clock->advance(std::chrono::hours(1));
    setOverlayClock(nullptr);
    setAppLanguage(Language::indonesian);
}

QString PosScreen::say(const char *indonesian, const char *english) const
{
    return QString::fromUtf8(GetParam() == Language::english ? english : indonesian);
}

void PosScreen::showProducts(const QList<PosProduct> &products)
{
    PosProducts &live = till.get(posProductsProvider);
    till.store->pushProducts(products);
    ASSERT_TRUE(spinUntil([&] { return live.state().hasValue() && live.latest() == products; }));
}

void PosScreen::openShift()
{
    PosSessionController &session = till.get(posSessionProvider);
    runTask(session.loginWithPin(seed::ani.id, {}, QStringLiteral("1111")));
    runTask(session.openShift(QString(), 0));
}

void PosScreen::place(QWidget *w, const QRect &geometry)
{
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
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    folder.mkpath(QStringLiteral("."));
    // Layouts settle and a toast finishes coming in before the picture is taken.
    QApplication::processEvents();
    if (AppToastCard *card = currentAppToast())
        spinUntil([card] { return card->entrance() == 1.0; });
    const QString file = folder.filePath(name + QLatin1Char('-') + (english() ? QStringLiteral("en") : QStringLiteral("id")) +
                                         QStringLiteral(".png"));
    ASSERT_TRUE(w->grab().save(file)) << file.toStdString();
}

PosProduct product(const QString &id, const QString &name, Money price, std::int64_t stock, std::optional<QString> barcode,
                   std::optional<QString> sku)
{
    return {.id = id, .name = name, .price = price, .stock = stock, .sku = std::move(sku), .barcode = std::move(barcode)};
}

} // namespace kuvra::testing
