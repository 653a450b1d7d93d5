#include "support/screen_test_support.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"
#include "ui/atoms/styled_text.h"

#include <QApplication>
#include <QTest>

namespace kuvra::testing {

const char *languageName(const ::testing::TestParamInfo<Language> &info)
{
    return info.param == Language::english ? "english" : "indonesian";
}

std::unique_ptr<QWidget> themedWindow(QSize size)
{
    registerAppFonts();
    if (!qobject_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    auto window = std::make_unique<QWidget>();
    applyTheme(window.get(), BrandThemeMaterialX::light());
    window->resize(size);
    return window;
}

QString textOf(const QWidget *root, const QString &name)
{
    const auto *text = root ? root->findChild<StyledText *>(name) : nullptr;
    return text ? text->text() : QStringLiteral("(none)");
}

bool shows(const QWidget *root, const QString &name)
{
    const auto *widget = root ? root->findChild<QWidget *>(name) : nullptr;
    return widget && widget->isVisible();
}

QColor pixelOf(QWidget *widget, QPoint at)
{
    QWidget *window = widget->window();
    return window->grab(QRect(widget->mapTo(window, at), QSize(1, 1))).toImage().pixelColor(0, 0);
}

void clickOn(QWidget *root, const QString &name)
{
    auto *widget = root ? root->findChild<QWidget *>(name) : nullptr;
    ASSERT_NE(widget, nullptr) << name.toStdString();
    ASSERT_TRUE(widget->isVisible()) << name.toStdString();
    QTest::mouseClick(widget, Qt::LeftButton);
}

} // namespace kuvra::testing
