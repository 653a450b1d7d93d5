/*
 * Lets the user send what is left on this till and then leave the company. The constructor builds
 * the widgets without handlers, and refresh() sets the text and both handlers from busy_ and
 * unsent_, so it must run after either changes. The buttons start syncNow() and leave() as
 * detached coroutines, which check a QPointer after a wait before they touch the page again.
 */
#include "pos_till/till_rejoin_page.h"

#include "pos_till/till_sync.h"
#include "till_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_dialog.h"

#include "sync/detach.h"

#include "theme/material/app_theme.h"

#include <QPointer>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kMaxWidth = 480;

} // namespace

TillRejoinPage::TillRejoinPage(TillSync &sync, LeaveAction leave, QWidget *parent)
    : QWidget(parent), sync_(&sync), leave_(std::move(leave)), unsent_(sync.unsent())
{
    const auto &strings = tillStrings().current().rejoin;
    setObjectName(QStringLiteral("till-rejoin"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *column = new QWidget;
    column->setMaximumWidth(kMaxWidth);
    row->addWidget(column, 1);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 14, 20, 20);
    layout->setSpacing(16);
    auto *title = new StyledText(strings.title, [](const AppTheme &theme) { return theme.textTheme.titleLarge; });
    layout->addWidget(title);
    layout->addWidget(new StyledText(strings.explanation, [](const AppTheme &theme) { return theme.textTheme.bodyLarge; }));
    status_ = new StyledText(QString(), [](const AppTheme &theme) { return theme.textTheme.titleSmall; });
    status_->setObjectName(QStringLiteral("till-rejoin-status"));
    layout->addWidget(status_);
    syncButton_ = new AppButton(strings.sync, {}, AppButtonVariant::secondary, AppButtonSize::large);
    syncButton_->setObjectName(QStringLiteral("till-rejoin-sync"));
    syncButton_->setExpand(true);
    layout->addWidget(syncButton_);
    leaveButton_ = new AppButton(strings.leave, {}, AppButtonVariant::primary, AppButtonSize::large);
    leaveButton_->setObjectName(QStringLiteral("till-rejoin-leave"));
    leaveButton_->setExpand(true);
    layout->addWidget(leaveButton_);

    refresh();
}

void TillRejoinPage::refresh()
{
    const auto &strings = tillStrings().current().rejoin;
    // An empty count means the number is unknown, which is not the same as zero: none shows
    // notSynced, 0 shows allSent, and 3 shows the unsent text with 3 filled in.
    if (!unsent_)
        status_->setText(strings.notSynced);
    else if (*unsent_ == 0)
        status_->setText(strings.allSent);
    else
        status_->setText(strings.unsent.arg(*unsent_));
    if (busy_)
        syncButton_->setOnPressed({});
    else
        syncButton_->setOnPressed([this] { detach(syncNow(), "till rejoin sync"); });
    // An empty optional never equals 0, so an unknown count keeps the way out closed just as a
    // count of 3 does.
    if (!busy_ && unsent_ == 0)
        leaveButton_->setOnPressed([this] { detach(leave(), "till rejoin leave"); });
    else
        leaveButton_->setOnPressed({});
}

QCoro::Task<void> TillRejoinPage::syncNow()
{
    if (busy_)
        co_return;
    QPointer<TillRejoinPage> self(this);
    busy_ = true;
    refresh();
    // Kept in the coroutine frame, so the wait does not depend on a member of a page that may be
    // deleted meanwhile.
    TillSync *sync = sync_;
    co_await sync->syncNow();
    if (!self)
        co_return;
    self->busy_ = false;
    self->unsent_ = sync->unsent();
    self->refresh();
}

QCoro::Task<void> TillRejoinPage::leave()
{
    if (busy_ || unsent_ != 0)
        co_return;
    const auto &strings = tillStrings().current().rejoin;
    QPointer<TillRejoinPage> self(this);
    QString title = strings.dialogTitle;
    QString text = strings.dialogText;
    QString confirm = strings.dialogConfirm;
    QString cancel = strings.dialogCancel;
    const bool yes = co_await showAppDialog(this, std::move(title), std::move(text), std::move(confirm), std::move(cancel));
    // busy_ is set only after a yes, so a cancelled dialog leaves the page as it was.
    if (!yes || !self)
        co_return;
    self->busy_ = true;
    self->refresh();
    // Start-up runs again and replaces this screen; busy stays, as nothing follows here.
    const LeaveAction action = self->leave_;
    // The action may delete the page and leave_ with it; the copy in this coroutine's frame keeps
    // the callable alive until it completes.
    co_await action();
}

} // namespace kuvra
