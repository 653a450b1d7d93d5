#pragma once

#include <QWidget>

class QVariantAnimation;

namespace kuvra {

// A turning arc in the primary colour that shows work in progress. It turns only while shown.
class PosSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit PosSpinner(int side, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *turn_;
};

} // namespace kuvra
