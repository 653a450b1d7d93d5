#pragma once

#include "core/i18n/language.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kuvra::testing {

// A screen test run once in each language; the table is left in Indonesian afterwards.
class InBothLanguages : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override { setAppLanguage(GetParam()); }
    void TearDown() override { setAppLanguage(Language::indonesian); }

    bool english() const { return GetParam() == Language::english; }
    QString say(const char *indonesian, const char *english) const
    {
        return QString::fromUtf8(GetParam() == Language::english ? english : indonesian);
    }
    // A screenshot name with the language at its end.
    QString shot(const QString &name) const { return name + (english() ? "-en" : "-id"); }
};

const char *languageName(const ::testing::TestParamInfo<Language> &info);

// A shown window in the till's light theme, with the app's style and fonts.
std::unique_ptr<QWidget> themedWindow(QSize size = QSize(1024, 720));

// The text of the StyledText named name under root, or "(none)" when there is no such text.
QString textOf(const QWidget *root, const QString &name);
// Whether a widget named name under root is there and shown.
bool shows(const QWidget *root, const QString &name);
// The texts of the labels and styled texts named name under root that are not hidden (also
// while another page covers them), in their order.
QStringList shownTexts(const QWidget *root, const QString &name);
// Runs body in Indonesian and then in English; the table is left in Indonesian.
void inBothLanguages(const std::function<void(Language)> &body);
// The colour of what the window shows at a point of widget.
QColor pixelOf(QWidget *widget, QPoint at);
// A left click in the middle of the widget named name under root; fails the test when it is not there.
void clickOn(QWidget *root, const QString &name);

// The smallest window the app runs in.
inline constexpr QSize kSmallestWindow(1000, 640);
// What is wrong with what window shows now, one "screen: control: fault" line each: a shown
// button that is not wholly inside the window (buttons in a scrolling list or page may scroll out
// of sight, a dialog's may not), a shown control (button, text field, or anything reached by Tab but a scrolling area)
// without an accessible name, a Cancel button drawn as the main action, a shown text or button its
// size cuts off (a wrapped text lower than its lines, a line wider than its label, a button smaller
// than its least size), and a page's title shown both in a page stack's bar and on the page.
QStringList windowFaults(QWidget *window, const QString &screen);

} // namespace kuvra::testing

#define KUVRA_BOTH_LANGUAGES(Suite) \
    INSTANTIATE_TEST_SUITE_P(BothLanguages, Suite, \
                             ::testing::Values(kuvra::Language::indonesian, kuvra::Language::english), \
                             kuvra::testing::languageName)
