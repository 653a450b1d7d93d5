/*
 * Keeps a widget's content in step with a value that is loaded asynchronously. The first show
 * subscribes and starts a load; from then on each notice, retry or outside reload goes through
 * start, which numbers the load. The run coroutine awaits it and hands the outcome to present,
 * which picks the built content, the progress bar or the failure panel and swaps it in with
 * replaceContent. The coroutines are detached and can outlive the view, so they check a QPointer
 * after resuming, before they touch the view.
 */
#include "watched.h"

#include "theme/material/app_theme.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"

#include "sync/detach.h"

#include <QDebug>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kuvra {
namespace {

// Both parameters are copied into the coroutine's frame: the shared pointer keeps the subscription
// alive while a notice is awaited, and the QPointer turns null with the view. An empty notice ends
// the loop.
QCoro::Task<void> listen(QPointer<WatchedView> view, std::shared_ptr<TopicChanges> changes)
{
    while (true) {
        auto next = changes->next();
        const auto notice = co_await next;
        if (!notice || !view)
            co_return;
        view->reload();
    }
}

QWidget *centred(QWidget *child)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

TextStyle bodyStyle(const AppTheme &theme) { return theme.textTheme.bodyMedium; }

} // namespace

WatchedView::WatchedView(Load load, Subscribe changes, Build build, Texts texts, QWidget *parent)
    : QWidget(parent), load_(std::move(load)), subscribe_(std::move(changes)), build_(std::move(build)),
      texts_(std::move(texts)), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    replaceContent(progressView());
}

WatchedView::~WatchedView()
{
    // Null when the view was never shown or subscribing threw. The listener holds its own share,
    // so dropping this pointer alone would not end its wait.
    if (changes_)
        changes_->stop();
}

void WatchedView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (subscribed_)
        return;
    // Set before the attempt, so a subscription that throws is not tried again at the next show.
    subscribed_ = true;
    try {
        changes_ = std::make_shared<TopicChanges>(subscribe_());
        detach(listen(this, changes_), "Watched view notices");
    } catch (const std::exception &error) {
        // Without notices the view still loads, and "Try again" still works.
        qDebug() << "Watched view without notices:" << error.what();
    }
    // A reload called before the first show has already started a load, and a second one would
    // only repeat it.
    if (started_ == 0)
        start();
}

void WatchedView::reload() { start(); }

void WatchedView::setLoad(Load load) { load_ = std::move(load); }

// Numbers start at 1, which leaves 0 to mean that no load has started yet.
void WatchedView::start() { detach(run(++started_), "Watched view load"); }

QCoro::Task<void> WatchedView::run(quint64 generation)
{
    QPointer<WatchedView> self(this);
    // The copy keeps the load's captures alive for the whole load, even if the view goes.
    const Load load = load_;
    Value value;
    std::exception_ptr failure;
    try {
        auto loading = load();
        value = co_await loading;
    } catch (...) {
        // Kept for later instead of shown at once, because a failure of an outdated load must be
        // dropped as well.
        failure = std::current_exception();
    }
    // The pointer is tested first, since started_ belongs to a view that may be gone. If a reload
    // starts load 2 while load 1 runs, load 1 finds 1 != 2 and is dropped, whichever of them ends
    // first.
    if (!self || generation != started_)
        co_return;
    present(value, failure);
}

void WatchedView::present(const Value &value, std::exception_ptr failure)
{
    if (failure) {
        replaceContent(failureView());
        return;
    }
    if (!value) {
        // A progress bar already on show is left in place, so repeated empty loads do not restart
        // its animation.
        if (!showingProgress_)
            replaceContent(progressView());
        return;
    }
    QPointer<WatchedView> self(this);
    QWidget *content = build_(this, value, [self] {
        if (self)
            self->reload();
    });
    replaceContent(content);
}

QWidget *WatchedView::progressView()
{
    auto *progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("watchedProgress"));
    // An equal minimum and maximum make Qt show a busy bar without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    QWidget *box = centred(progress);
    // The mark goes on the outer box because replaceContent reads it from the widget it is given,
    // not from that widget's children.
    box->setProperty("watchedProgress", true);
    return box;
}

QWidget *WatchedView::failureView()
{
    const WatchedTexts texts = texts_();
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("watchedFailure"));
    auto *layout = new QVBoxLayout(column);
    layout->addStretch(1);
    auto *text = new StyledText(texts.unreachable, bodyStyle);
    text->setObjectName(QStringLiteral("watchedFailureText"));
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    QPointer<WatchedView> self(this);
    auto *retry = new AppButton(
        texts.tryAgain,
        [self] {
            if (self)
                self->reload();
        },
        AppButtonVariant::ghost);
    retry->setObjectName(QStringLiteral("watchedRetry"));
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return column;
}

// Takes a widget that must not be null. The old one is hidden at once but deleted only from the
// event loop, because the reload may come from a click on a button inside it that is still being
// handled.
void WatchedView::replaceContent(QWidget *content)
{
    if (content_) {
        layout_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    showingProgress_ = content->property("watchedProgress").toBool();
    layout_->addWidget(content_);
}

} // namespace kuvra
