#include "support/screen_test_support.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"
#include "ui/atoms/styled_text.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace kuvra::testing {

namespace {

// Inside a scrolling list or page, where a button may scroll out of sight; a dialog that scrolls
// as a whole does not count, for its buttons must stay in sight.
bool insideScrollArea(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        const QWidget *holder = p->parentWidget();
        if (qobject_cast<const QAbstractScrollArea *>(p) &&
            !(holder && holder->objectName() == QLatin1String("appModalSurface")))
            return true;
    }
    return false;
}

bool isControl(const QWidget *w)
{
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
        qobject_cast<const QPlainTextEdit *>(w))
        return true;
    return (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<const QAbstractScrollArea *>(w);
}

} // namespace

QStringList windowFaults(QWidget *window, const QString &screen)
{
    QStringList faults;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !isControl(w))
            continue;
        const QString name = screen + QStringLiteral(": ") +
                             (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                        : w->objectName());
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            faults.append(name + QStringLiteral(": no accessible name"));
        if (qobject_cast<QAbstractButton *>(w) && !insideScrollArea(w, window) &&
            !window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size())))
            faults.append(name + QStringLiteral(": outside the window"));
    }
    return faults;
}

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
    if (!root)
        return false;
    for (const QWidget *widget : root->findChildren<QWidget *>(name))
        if (widget->isVisible())
            return true;
    return false;
}

QStringList shownTexts(const QWidget *root, const QString &name)
{
    QStringList texts;
    for (const QWidget *widget : root->findChildren<QWidget *>(name)) {
        bool shown = true;
        for (const QWidget *up = widget; up && up != root; up = up->parentWidget())
            shown = shown && !up->isHidden();
        if (!shown)
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts.append(label->text());
        else if (const auto *styled = qobject_cast<const StyledText *>(widget))
            texts.append(styled->text());
    }
    return texts;
}

void inBothLanguages(const std::function<void(Language)> &body)
{
    for (const Language language : {Language::indonesian, Language::english}) {
        setAppLanguage(language);
        SCOPED_TRACE(language == Language::english ? "English" : "Indonesian");
        body(language);
    }
    setAppLanguage(Language::indonesian);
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
