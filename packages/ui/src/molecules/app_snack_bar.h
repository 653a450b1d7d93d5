#pragma once

#include <QString>
#include <QWidget>

#include <chrono>

namespace kuvra {

// A floating snack bar: the message in body medium on the inverse surface, corners 12.
class AppSnackBar final : public QWidget {
    Q_OBJECT
public:
    explicit AppSnackBar(const QString &message, QWidget *parent = nullptr);

    const QString &message() const { return message_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString message_;
};

inline constexpr std::chrono::milliseconds kSnackBarDuration{4000};

// Shows message in a snack bar at the bottom of context's window. Snack bars asked for while one
// is shown wait their turn, in order; each shows for its own duration. A null context shows
// nothing.
void showAppSnackBar(QWidget *context, const QString &message,
                     std::chrono::milliseconds duration = kSnackBarDuration);

// The snack bar shown in window, if any, and how many wait behind it.
AppSnackBar *currentAppSnackBar(const QWidget *window);
int pendingAppSnackBars(const QWidget *window);

} // namespace kuvra
