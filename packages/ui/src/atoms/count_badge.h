#pragma once

#include <QWidget>

namespace kuvra {

// A count in a small primary pill: the digits up to max, then max and "+".
class CountBadge final : public QWidget {
    Q_OBJECT
public:
    explicit CountBadge(int count, int max = 99, QWidget *parent = nullptr);

    int count() const { return count_; }
    int max() const { return max_; }
    void setCount(int count);

    // What the badge shows for count.
    static QString textFor(int count, int max);
    QString text() const { return textFor(count_, max_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int count_;
    int max_;
};

} // namespace kuvra
