#pragma once

#include <QCoro/QCoroTask>
#include <QColor>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace kuvra {

// A sheet over a window: a scrim over everything, and the content docked at the bottom at its
// preferred height (never more than maxHeightFraction of the window). Escape or a click on the
// scrim dismisses it; the content closes it with a value through close(). It deletes itself
// once closed.
class ModalSheet final : public QWidget {
    Q_OBJECT
public:
    ModalSheet(QWidget *window, QWidget *content, const QColor &scrim, double maxHeightFraction = 1.0);

    QWidget *content() const { return content_; }

    // Closes with value; a null QVariant counts as dismissed. Only the first close counts.
    void close(const QVariant &value);
    void dismiss() { close(QVariant()); }

signals:
    // value is null when the sheet was dismissed.
    void closed(const QVariant &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QWidget *content_;
    QColor scrim_;
    double maxHeightFraction_;
    bool closed_ = false;
};

// Shows sheet and completes with the value it closed with, or nothing when it was dismissed
// (or destroyed first). No nested event loop.
QCoro::Task<std::optional<QVariant>> awaitSheet(ModalSheet *sheet);

} // namespace kuvra
