/*
 * Covers a window with a scrim and docks the content at its bottom edge, following the window's
 * resizes and the content's layout requests through an event filter. Escape, a click outside the
 * content and the content itself all end in close(), which emits the result once and queues the
 * deletion. awaitSheet() turns that signal into a coroutine result.
 */
#include "modal_sheet.h"

#include "core/dialogs/outcome.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kuvra {

ModalSheet::ModalSheet(QWidget *window, QWidget *content, const QColor &scrim, double maxHeightFraction)
    : QWidget(window->window()), content_(content), scrim_(scrim), maxHeightFraction_(maxHeightFraction)
{
    setObjectName(QStringLiteral("modalSheet"));
    content_->setParent(this);
    setFocusPolicy(Qt::StrongFocus);
    parentWidget()->installEventFilter(this);
    // Content measures again once it takes the window's style, and whenever it grows or shrinks.
    content_->installEventFilter(this);
    place();
    raise();
    show();
    content_->show();
    setFocus();
}

void ModalSheet::place()
{
    const QRect area = parentWidget()->rect();
    setGeometry(area);
    // For a window 800 high and a fraction of 0.5 the limit is 400: content that prefers 500 gets
    // 400 and starts at y = 400, while 300 starts at y = 500. The limit wins even over the
    // content's minimum height.
    const int limit = static_cast<int>(area.height() * maxHeightFraction_);
    int height = content_->hasHeightForWidth() ? content_->heightForWidth(area.width()) : content_->sizeHint().height();
    height = std::min(std::max(height, content_->minimumSizeHint().height()), limit);
    content_->setGeometry(0, area.height() - height, area.width(), height);
}

bool ModalSheet::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == parentWidget() && event->type() == QEvent::Resize) ||
        (watched == content_ && event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

void ModalSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalSheet::mousePressEvent(QMouseEvent *event)
{
    if (!content_->geometry().contains(event->position().toPoint()))
        dismiss();
}

void ModalSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), scrim_);
}

void ModalSheet::close(const QVariant &value)
{
    if (closed_)
        return;
    // Set before the signal goes out, so a slot that calls close() again has no effect.
    closed_ = true;
    hide();
    emit closed(value);
    deleteLater();
}

QCoro::Task<std::optional<QVariant>> awaitSheet(ModalSheet *sheet)
{
    detail::Outcome<QVariant> outcome;
    QObject::connect(sheet, &ModalSheet::closed, &outcome.context, [&outcome](const QVariant &value) { outcome.settle(value); });
    // After a normal close this fires too, but the Outcome is already settled and keeps the first
    // value.
    QObject::connect(sheet, &QObject::destroyed, &outcome.context, [&outcome] { outcome.settle(QVariant()); });
    co_await detail::OutcomeAwaiter<QVariant>{&outcome};
    if (outcome.result->isNull())
        co_return std::nullopt;
    co_return *outcome.result;
}

} // namespace kuvra
