#pragma once

#include <QWidget>

namespace kuvra {

// Laid over the whole cart panel while no shift is open: the surface at 90 % with a shield and
// why checkout is closed. It takes every tap meant for what lies under it.
class ShiftGateOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit ShiftGateOverlay(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace kuvra
