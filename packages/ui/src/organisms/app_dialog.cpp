/*
 * Lays out a confirmation panel and runs it as an awaitable question. The panel knows nothing of
 * the route that shows it: its buttons call two callbacks, which close the route with a result
 * number. That number travels through the route's closed signal to the waiting coroutine, which
 * turns it into a bool.
 */
#include "app_dialog.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"
#include "ui/organisms/app_modal.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace kuvra {
namespace {

constexpr int kMaxWidth = 400;
constexpr int kPadding = 24;
constexpr int kTitleGap = 10;
constexpr int kMessageGap = 20;
constexpr int kButtonGap = 10;
constexpr double kTitlePixels = 18;
constexpr double kMessageLineHeight = 1.5;

// The values pass through the route as an int inside a QVariant, and showAppDialog compares
// against confirmed.
enum Result { cancelled = 0, confirmed = 1 };

} // namespace

AppDialog::AppDialog(const QString &title, const QString &message, const QString &confirmLabel,
                     const QString &cancelLabel, std::function<void()> onConfirm, std::function<void()> onCancel,
                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("appDialog"));
    setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);
    auto *heading = new StyledText(title, [](const AppTheme &theme) {
        return scaledTo(theme.textTheme.titleLarge, kTitlePixels).withWeight(700);
    }, this);
    heading->setObjectName(QStringLiteral("title"));
    layout->addWidget(heading);
    layout->addSpacing(kTitleGap);
    auto *body = new StyledText(message, [](const AppTheme &theme) {
        return theme.textTheme.bodyMedium.withColor(theme.scheme.onSurfaceVariant);
    }, this);
    body->setObjectName(QStringLiteral("message"));
    body->setLineHeightFactor(kMessageLineHeight);
    layout->addWidget(body);
    layout->addSpacing(kMessageGap);

    auto *row = new QHBoxLayout;
    row->setSpacing(kButtonGap);
    // The stretch takes the spare width and pushes both buttons to the end of the row.
    row->addStretch();
    cancel_ = new AppButton(cancelLabel, std::move(onCancel), AppButtonVariant::secondary, AppButtonSize::medium, this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    confirm_ = new AppButton(confirmLabel, std::move(onConfirm), AppButtonVariant::primary, AppButtonSize::medium, this);
    confirm_->setObjectName(QStringLiteral("confirm"));
    row->addWidget(cancel_);
    row->addWidget(confirm_);
    layout->addLayout(row);
}

// The text wraps, so height depends on width: at 400, the two 24-pixel margins leave 352 for the
// text.
int AppDialog::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

// Asks for the full 400; in a narrower window the route calls heightForWidth with the smaller
// width instead.
QSize AppDialog::sizeHint() const { return QSize(kMaxWidth, heightForWidth(kMaxWidth)); }

void AppDialog::paintEvent(QPaintEvent *)
{
    const auto &style = controlTheme(this).components.dialog;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.background);
    painter.drawRoundedRect(QRectF(rect()), style.radius, style.radius);
}

QCoro::Task<bool> showAppDialog(QWidget *context, QString title, QString message, QString confirmLabel,
                                QString cancelLabel)
{
    // Checked before anything is created, so there is nothing to clean up.
    if (!context)
        co_return false;
    // The buttons close the route through a guarded pointer: it may be gone when they run.
    auto routeRef = std::make_shared<QPointer<AppModalRoute>>();
    // The dialog needs its callbacks before the route exists, and the route needs the dialog. Both
    // callbacks therefore share a holder that is filled once the route is made; until then, or
    // after the route is destroyed, finish does nothing.
    auto finish = [routeRef](int result) {
        if (AppModalRoute *route = routeRef->data())
            route->close(result);
    };
    auto *dialog = new AppDialog(title, message, confirmLabel, cancelLabel, [finish] { finish(confirmed); },
                                 [finish] { finish(cancelled); });
    auto *route = new AppModalRoute(context->window(), dialog, kMaxWidth, true);
    route->setObjectName(QStringLiteral("appDialogRoute"));
    *routeRef = route;
    carryTheme(context, route);
    // Cancel is created first, so focus is put on confirm explicitly.
    dialog->confirmButton()->setFocus(Qt::OtherFocusReason);
    auto waiting = awaitModal(route);
    const std::optional<QVariant> result = co_await std::move(waiting);
    // Confirming yields 1 and so true. Cancelling yields 0, a value that is present but unequal to
    // confirmed, and dismissal yields no value; both give false.
    co_return result && result->toInt() == confirmed;
}

} // namespace kuvra

