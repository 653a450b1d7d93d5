/*
 * Awaits an action and answers whether it completed, wording a failure for a snack bar.
 */
#include "guard.h"

#include "ui/molecules/app_snack_bar.h"

#include <QPointer>
#include <QWidget>

namespace kuvra {
namespace {

bool stillShown(const QPointer<QWidget> &screen)
{
    // A popped page waits for deletion outside any shown window: it shows nothing.
    return screen && screen->window()->isVisible();
}

} // namespace

QCoro::Task<bool> guard(QWidget *context, std::function<QCoro::Task<void>()> action, GuardWording wording)
{
    // The screen may be deleted while action runs; the pointer is then null and stillShown answers
    // false without touching it.
    QPointer<QWidget> screen(context);
    std::exception_ptr failure;
    try {
        auto running = action();
        co_await running;
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const CallFailed &refusal) {
        text = wording.refusal ? wording.refusal(refusal) : QString::fromStdString(refusal.message());
    } catch (...) {
        // Leaves the coroutine with the failure itself, so the caller handles it and no snack bar
        // appears.
        if (!wording.otherFailure)
            throw;
        text = wording.otherFailure(failure);
    }
    if (stillShown(screen))
        showAppSnackBar(screen, text);
    co_return false;
}

} // namespace kuvra
