#pragma once

#include <QString>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

namespace kuvra {

enum class AppAlertTone { info, success, warning, danger };

// One toast: the tone's icon and the message, on the inverse surface. Not interactive.
class AppToastCard final : public QWidget {
    Q_OBJECT
public:
    AppToastCard(const QString &message, AppAlertTone tone, QWidget *parent = nullptr);

    const QString &message() const { return message_; }
    AppAlertTone tone() const { return tone_; }

    // The icon colour of a tone, the same in both themes.
    static QColor iconColor(AppAlertTone tone);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Entrance progress, 0 to 1: drives opacity directly and the slide through an ease-out.
    void setEntrance(double progress);
    double entrance() const { return entrance_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont messageFont() const;
    QSizeF messageSize(double maxWidth) const;

    QString message_;
    AppAlertTone tone_;
    double entrance_ = 1.0;
};

inline constexpr std::chrono::milliseconds kToastDuration{4000};

// Shows a toast near the bottom of context's window, replacing any toast on screen, and takes it
// away after duration. Returns at once and never fails (a null context shows nothing).
void showAppToast(QWidget *context, const QString &message, AppAlertTone tone,
                  std::chrono::milliseconds duration = kToastDuration);

// The toast on screen, if any.
AppToastCard *currentAppToast();

} // namespace kuvra
