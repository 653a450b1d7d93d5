/*
 * Drives pages the way a user would: it opens them over the scripted Head, types, presses, and
 * waits for what shows up. Waiting is done by running the event loop, because answers and widgets
 * arrive through it. open comes first, as it sets up the window the snack bar lookup falls back
 * on.
 */
#include "request_screens.h"

#include "core/providers/provider_scope.h"
#include "support/run_task.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_snack_bar.h"
#include "ui/ports/clipboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace kuvra::testing {

void RequestScreens::open(QWidget *root, bool canManage)
{
    start(root, canManage);
    // Comes after start because the scope is found through the window.
    ProviderScope::of(window.get()).overrideWithValue<Clipboard>(clipboardProvider, clipboard);
    // The loaded content is shown once the events of its placing have run.
    for (int round = 0; round < 20; ++round)
        QApplication::processEvents();
}

bool RequestScreens::reloaded(const QWidget *page, const QString &name, std::size_t count)
{
    if (!far.waitFor(name, count))
        return false;
    // The answer travels back over the link before the view shows it.
    for (int round = 0; round < 20; ++round)
        QApplication::processEvents();
    // Receiving the call isn't enough; the page must also have settled on its result.
    return spinUntil([&] { return settled(page); });
}

QString RequestScreens::awaitSnackBar(const QWidget *over) const
{
    const QWidget *shownIn = over ? over->window() : window.get();
    auto text = [shownIn] {
        const AppSnackBar *bar = currentAppSnackBar(shownIn);
        return bar ? bar->message() : QString();
    };
    // The outcome is ignored on purpose: a timeout gives an empty text, which the caller's
    // comparison then reports.
    spinUntil([&] { return !text().isEmpty(); });
    return text();
}

void RequestScreens::type(QWidget *root, const char *name, const QString &text)
{
    auto *field = visible<AppField>(root, name);
    ASSERT_TRUE(field) << name;
    QLineEdit *line = field->lineEdit();
    line->selectAll();
    // Typing an empty text would send no keys, so Backspace deletes the selection instead.
    if (text.isEmpty())
        QTest::keyClick(line, Qt::Key_Backspace);
    else
        QTest::keyClicks(line, text);
}

void RequestScreens::press(QWidget *root, const char *name)
{
    QAbstractButton *button = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (button = visible<QAbstractButton>(root, name)) != nullptr; })) << name;
    button->click();
    QApplication::processEvents();
}

bool RequestScreens::enabled(QWidget *root, const char *name)
{
    auto *button = visible<QAbstractButton>(root, name);
    return button && button->isEnabled();
}

} // namespace kuvra::testing
