#include "app_dialog.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/control_theme.h"
#include "ui/atoms/styled_text.h"

#include "core/dialogs/outcome.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <QPointer>

#include <algorithm>
#include <memory>

namespace kuvra {
namespace {

constexpr int kMaxWidth = 400;
constexpr int kInsetH = 32;
constexpr int kInsetV = 24;
constexpr int kPadding = 24;
constexpr int kTitleGap = 10;
constexpr int kMessageGap = 20;
constexpr int kButtonGap = 10;
constexpr double kTitlePixels = 18;
constexpr double kMessageLineHeight = 1.5;

enum Result { dismissed = -1, cancelled = 0, confirmed = 1 };

// The modal layer of a dialog: a scrim over the whole window with the dialog centred on it.
class DialogRoute final : public QWidget {
    Q_OBJECT
public:
    DialogRoute(QWidget *window, AppDialog *dialog) : QWidget(window), dialog_(dialog)
    {
        setObjectName(QStringLiteral("appDialogRoute"));
        dialog->setParent(this);
        setFocusPolicy(Qt::StrongFocus);
        window->installEventFilter(this);
        place();
        raise();
        show();
    }

    // Only the first close counts; the route then goes.
    void finish(int result)
    {
        if (finished_)
            return;
        finished_ = true;
        hide();
        emit finished(result);
        deleteLater();
    }

signals:
    void finished(int result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            return finish(dismissed);
        QWidget::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (!dialog_->geometry().contains(event->position().toPoint()))
            finish(dismissed);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), controlTheme(this).scheme.scrim);
    }

    bool focusNextPrevChild(bool next) override { return cycleFocusWithin(this, next); }

private:
    void place()
    {
        const QRect area = parentWidget()->rect();
        setGeometry(area);
        const int width = std::max(0, std::min(kMaxWidth, area.width() - 2 * kInsetH));
        const int height = std::min(dialog_->heightForWidth(width), std::max(0, area.height() - 2 * kInsetV));
        dialog_->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    }

    AppDialog *dialog_;
    bool finished_ = false;
};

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
    row->addStretch();
    cancel_ = new AppButton(cancelLabel, std::move(onCancel), AppButtonVariant::secondary, AppButtonSize::medium, this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    confirm_ = new AppButton(confirmLabel, std::move(onConfirm), AppButtonVariant::primary, AppButtonSize::medium, this);
    confirm_->setObjectName(QStringLiteral("confirm"));
    row->addWidget(cancel_);
    row->addWidget(confirm_);
    layout->addLayout(row);
}

int AppDialog::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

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
    if (!context)
        co_return false;
    detail::Outcome<int> outcome;
    // The buttons close the route through a guarded pointer: it may be gone when they run.
    auto routeRef = std::make_shared<QPointer<DialogRoute>>();
    auto finish = [routeRef](int result) {
        if (DialogRoute *route = routeRef->data())
            route->finish(result);
    };
    auto *dialog = new AppDialog(title, message, confirmLabel, cancelLabel, [finish] { finish(confirmed); },
                                 [finish] { finish(cancelled); });
    auto *route = new DialogRoute(context->window(), dialog);
    *routeRef = route;
    carryTheme(context, route);
    QObject::connect(route, &DialogRoute::finished, &outcome.context, [&outcome](int result) { outcome.settle(result); });
    QObject::connect(route, &QObject::destroyed, &outcome.context, [&outcome] { outcome.settle(dismissed); });
    dialog->confirmButton()->setFocus(Qt::OtherFocusReason);
    co_await detail::OutcomeAwaiter<int>{&outcome};
    co_return *outcome.result == confirmed;
}

} // namespace kuvra

#include "app_dialog.moc"
