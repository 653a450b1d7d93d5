#pragma once

#include <QWidget>

class QVariantAnimation;

namespace kuvra {

// A turning arc in the primary colour, shown while something loads. It turns only while shown.
class PosSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit PosSpinner(int diameter = 36, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(diameter_, diameter_); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int diameter_;
    QVariantAnimation *turn_;
};

} // namespace kuvra
