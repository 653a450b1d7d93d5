/*
 * Checks the gallery by reading back pixels and comparing them with the theme's own colours. One
 * gallery holding both themes is built, sized and shown, then each column is looked up by object
 * name and sampled. Names come from gallery_view.cpp and gallery_controls.h, so a renamed control
 * there fails here.
 */
#include "gallery_view.h"

#include "ui/molecules/app_toast.h"

#include "theme/material/brand.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace kuvra {
namespace {

// Grabs the widget's area out of the whole gallery and returns its middle pixel. A 40 by 28 swatch
// is read at (20, 14), well inside its border. An unknown name gives an invalid QColor, which
// equals no theme colour, so the comparison fails instead of crashing.
QColor centreOf(QWidget *gallery, const QString &name)
{
    auto *widget = gallery->findChild<QWidget *>(name);
    if (!widget)
        return QColor();
    const QImage image = gallery->grab(QRect(widget->mapTo(gallery, QPoint(0, 0)), widget->size())).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(Gallery, RendersBothThemes)
{
    std::unique_ptr<QWidget> gallery(buildGallery());
    gallery->resize(gallery->sizeHint());
    gallery->show();
    const QImage shot = gallery->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The picture is written only when the variable is set, so an ordinary run leaves no file
    // behind.
    if (const QByteArray file = qgetenv("KUVRA_GALLERY_SHOT"); !file.isEmpty())
        shot.save(QString::fromLocal8Bit(file));

    for (const auto &[name, theme] : {std::pair{QStringLiteral("light"), BrandThemeMaterialX::light()},
                                      std::pair{QStringLiteral("dark"), BrandThemeMaterialX::dark()}}) {
        auto *column = gallery->findChild<QWidget *>(QStringLiteral("gallery-") + name);
        ASSERT_NE(column, nullptr);
        const QImage image = column->grab().toImage();
        // The column's layout keeps a margin of 24, so no child covers (4, 4) and the bare
        // background shows.
        EXPECT_EQ(image.pixelColor(4, 4), theme.tokens.background) << name.toStdString();
        EXPECT_EQ(centreOf(gallery.get(), name + "-primary"), theme.tokens.primary);
        EXPECT_EQ(centreOf(gallery.get(), name + "-palette5"), theme.tokens.palette5);
        EXPECT_EQ(centreOf(gallery.get(), name + "-successTint"), theme.colors.successTint());
        EXPECT_EQ(centreOf(gallery.get(), name + "-primaryContainer"), theme.scheme.primaryContainer);
        // The tone's enum number is part of the name, just as buildGalleryColumn composes it.
        auto *toast = gallery->findChild<QWidget *>(name + "-toast-" + QString::number(int(AppAlertTone::danger)));
        ASSERT_NE(toast, nullptr);
        const QImage card = toast->grab().toImage();
        EXPECT_EQ(card.pixelColor(card.width() - 6, 4), theme.tokens.foreground);

        // Every shared control in both themes.
        for (const char *control : {"button-primary-medium", "button-ghost-loading", "button-tint-disabled",
                                    "button-expand", "iconButton-outline", "iconButton-ghost", "chip-all",
                                    "statusBadge-refused", "countBadge-100", "avatar-4", "field-error",
                                    "field-multiline", "segmented", "select-placeholder", "card", "card-colored",
                                    "emptyState", "dialog", "openDialog", "openSheet"})
            EXPECT_NE(gallery->findChild<QWidget *>(name + "-" + control), nullptr) << control;
        // Samples six pixels in from the left edge at mid-height, to read a button's fill and not
        // its label.
        auto pixelLeftOf = [&](const char *control) {
            auto *widget = gallery->findChild<QWidget *>(name + "-" + control);
            const QImage shown = gallery->grab(QRect(widget->mapTo(gallery.get(), QPoint(0, 0)), widget->size())).toImage();
            return shown.pixelColor(6, shown.height() / 2);
        };
        EXPECT_EQ(pixelLeftOf("button-primary-large"), theme.scheme.primary);
        EXPECT_EQ(pixelLeftOf("button-primary-disabled"), theme.scheme.surfaceContainerHighest);
        EXPECT_EQ(pixelLeftOf("button-tint-small"), theme.colors.primaryTint());
        EXPECT_EQ(pixelLeftOf("button-primary-loading"), theme.scheme.primary);
    }
}

} // namespace
} // namespace kuvra
