#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

namespace kuvra {

class AppButton;

// A confirmation panel: title, message, and a cancel and a confirm button at the end.
class AppDialog final : public QWidget {
    Q_OBJECT
public:
    AppDialog(const QString &title, const QString &message, const QString &confirmLabel, const QString &cancelLabel,
              std::function<void()> onConfirm, std::function<void()> onCancel, QWidget *parent = nullptr);

    AppButton *confirmButton() const { return confirm_; }
    AppButton *cancelButton() const { return cancel_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppButton *confirm_;
    AppButton *cancel_;
};

// Shows an AppDialog over context's window, behind a scrim, and completes with true when it is
// confirmed and false when it is cancelled or dismissed (Escape, or a click outside it). Does
// not block: the caller's loop keeps running. After awaiting, check that the asking screen is
// still there. A null context answers false at once.
QCoro::Task<bool> showAppDialog(QWidget *context, QString title, QString message, QString confirmLabel,
                                QString cancelLabel);

} // namespace kuvra
