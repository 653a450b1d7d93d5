#pragma once

#include "ui/atoms/tap_target.h"

namespace kuvra {

// A stadium-shaped choice: filled in the on-surface colour when selected, outlined otherwise.
// Its selection belongs to the screen, which sets it; a tap only runs onTap.
class AppChip final : public TapTarget {
    Q_OBJECT
public:
    explicit AppChip(const QString &label, bool selected = false, std::function<void()> onTap = {},
                     QWidget *parent = nullptr);

    QString label() const { return text(); }
    bool selected() const { return selected_; }
    void setSelected(bool selected);

    QColor background() const;
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

    // The selection is the screen's: a tap does not toggle it.
    void nextCheckState() override {}

private:
    bool selected_;
};

} // namespace kuvra
