/*
 * Asks the controller to prepare the owner and shows the resulting code as a QR image that can
 * also be copied as text. The first show starts prepare(), which moves the stacked area from the
 * progress bar to the code or to the error text. Only success fills code_, and copy() depends on
 * it.
 */
#include "kuvra_people/ui/owner_keys_page.h"

#include "kuvra_people/kuvra_controller.h"
#include "kuvra_people/ui/page_column.h"
#include "kuvra_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/qr_view.h"
#include "ui/atoms/styled_text.h"
#include "ui/ports/clipboard.h"

#include "core/providers/provider_scope.h"
#include "core/routing/page_stack.h"
#include "sync/detach.h"

#include "theme/material/app_theme.h"

#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kQrSide = 260;
constexpr char16_t kCopyIcon = 0xe14d;

// Puts the widget between two equal stretches. The new box becomes its parent, so the caller adds
// the box to a layout, not the widget.
QWidget *centred(QWidget *widget)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return box;
}

} // namespace

OwnerKeysPage::OwnerKeysPage(QWidget *parent) : QWidget(parent)
{
    const auto &strings = kuvraStrings().current().ownerKeys;
    setObjectName(QStringLiteral("owner-keys-page"));
    setWindowTitle(strings.title);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 16, 20, 24);
    layout->setSpacing(16);
    const auto body = [](const AppTheme &theme) { return theme.textTheme.bodyLarge; };

    auto *intro = new StyledText(strings.intro, body);
    intro->setObjectName(QStringLiteral("owner-keys-intro"));
    layout->addWidget(intro);

    auto *keys = new QWidget;
    // prepare() picks these pages by number, so the order in which they are added counts: 0 is the
    // progress bar, 1 the failure text and 2 the code with its copy button.
    keys_ = new QStackedLayout(keys);
    auto *progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("owner-keys-progress"));
    // An equal minimum and maximum of 0 makes Qt show a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    keys_->addWidget(centred(progress));

    failure_ = new StyledText(QString(), [](const AppTheme &theme) {
        return theme.textTheme.bodyMedium.withColor(theme.scheme.error);
    });
    failure_->setObjectName(QStringLiteral("owner-keys-failure"));
    keys_->addWidget(failure_);

    auto *ready = new QWidget;
    auto *readyLayout = new QVBoxLayout(ready);
    readyLayout->setContentsMargins(0, 0, 0, 0);
    readyLayout->setSpacing(8);
    qr_ = new QrView(QString(), kQrSide);
    qr_->setObjectName(QStringLiteral("owner-keys-qr"));
    qr_->setFixedSize(kQrSide, kQrSide);
    readyLayout->addWidget(centred(qr_));
    auto *copyButton = new AppButton(strings.copy, [this] { copy(); }, AppButtonVariant::ghost, AppButtonSize::medium);
    copyButton->setObjectName(QStringLiteral("owner-keys-copy"));
    copyButton->setIcon(kCopyIcon);
    readyLayout->addWidget(centred(copyButton));
    keys_->addWidget(ready);
    layout->addWidget(keys);

    auto *after = new StyledText(strings.after, body);
    after->setObjectName(QStringLiteral("owner-keys-after"));
    layout->addWidget(after);

    auto *backButton = new AppButton(strings.back, [this] { back(); }, AppButtonVariant::primary, AppButtonSize::large);
    backButton->setObjectName(QStringLiteral("owner-keys-back"));
    backButton->setExpand(true);
    layout->addWidget(backButton);
    layout->addStretch();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(pageWithTitle(QStringLiteral("owner-keys"), QString(), column));
}

void OwnerKeysPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (started_)
        return;
    // Set before the work starts and not cleared again, so hiding and showing the page does not
    // prepare the keys a second time, not even after a failure.
    started_ = true;
    detach(prepare(), "Preparing the owner's keys");
}

QCoro::Task<void> OwnerKeysPage::prepare()
{
    // The page may be closed during the wait. The outcome is therefore collected in locals, and
    // members are touched only after self has been tested.
    QPointer<OwnerKeysPage> self(this);
    std::optional<QString> code;
    QString failure;
    try {
        // Inside the try as well, so an exception from the lookup also ends up as failure text.
        // The local pointer keeps the controller alive through the wait.
        const std::shared_ptr<KuvraController> controller = ProviderScope::of(this).read(kuvraControllerProvider);
        auto preparing = controller->prepareOwner();
        const PreparedOwner prepared = co_await preparing;
        code = prepared.code().toString();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    if (!self)
        co_return;
    if (code) {
        self->code_ = code;
        self->qr_->setText(*code);
        self->state_ = State::ready;
        self->keys_->setCurrentIndex(2);
    } else {
        self->failure_->setText(failure);
        self->state_ = State::failed;
        self->keys_->setCurrentIndex(1);
    }
}

void OwnerKeysPage::copy()
{
    // Does nothing until the keys are ready.
    if (code_)
        ProviderScope::of(this).read(clipboardProvider)->setText(*code_);
}

void OwnerKeysPage::back()
{
    // pop() removes whichever page is on top, so it is used only when that is this page.
    // Otherwise, or without a stack, the page closes itself.
    if (PageStack *stack = PageStack::of(this); stack && stack->top() == this)
        stack->pop();
    else
        close();
}

} // namespace kuvra
