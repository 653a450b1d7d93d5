/*
 * Gives widget tests a themed parent window and the means to read back what was painted. SetUp()
 * builds a fresh host for each test from the brightness parameter, and showInHost() then adopts,
 * sizes and stacks widgets in it. The image helpers compare pixels by summed channel difference,
 * from 0 for equal colours to 765 for black against white.
 */
#include "themed_host.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace kuvra::testing {

AppTheme themeOf(Brightness brightness)
{
    return brightness == Brightness::dark ? BrandThemeMaterialX::dark() : BrandThemeMaterialX::light();
}

const char *brightnessName(const ::testing::TestParamInfo<Brightness> &info)
{
    return info.param == Brightness::dark ? "dark" : "light";
}

void ThemedHost::SetUp()
{
    registerAppFonts();
    // The style belongs to the whole application and outlives a single test, so it is replaced
    // only when another kind is in place.
    if (!qobject_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    theme = themeOf(GetParam());
    host = std::make_unique<QWidget>();
    host->resize(800, 600);
    host->setAutoFillBackground(true);
    applyTheme(host.get(), theme);
}

void ThemedHost::showInHost(QWidget *w, int width)
{
    // Sized only once in the host: size hints depend on the theme and style found there.
    w->setParent(host.get());
    if (width > 0)
        w->resize(width, w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
    else if (!w->testAttribute(Qt::WA_Resized))
        w->resize(w->sizeHint());
    // Each below the last, so that no two overlap.
    int y = 20;
    for (QWidget *other : host->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // isVisibleTo() disregards whether the host itself is shown yet. bottom() is the last row
        // inside a widget, so 11 leaves a 10 px gap: one at y 20 and 30 high ends at 49, and the
        // next starts at 60.
        if (other != w && other->isVisibleTo(host.get()))
            y = std::max(y, other->geometry().bottom() + 11);
    }
    if (y + w->height() > host->height())
        host->resize(host->width(), y + w->height() + 20);
    w->move(20, y);
    w->show();
    host->show();
}

QImage grabOf(QWidget *w)
{
    // Through the window, so what shows around a rounded control is what is really behind it.
    QWidget *window = w->window();
    return window->grab(QRect(w->mapTo(window, QPoint(0, 0)), w->size())).toImage();
}

int colorDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QColor blendOverForTest(const QColor &overlay, const QColor &base)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(base);
    QPainter painter(&image);
    painter.fillRect(image.rect(), overlay);
    painter.end();
    return image.pixelColor(0, 0);
}

// Starts from the largest possible distance, which is also the result when area lies wholly
// outside the image.
int nearestTo(const QImage &image, const QRect &area, const QColor &want)
{
    int nearest = 3 * 255;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            nearest = std::min(nearest, colorDistance(image.pixelColor(x, y), want));
    return nearest;
}

} // namespace kuvra::testing
