#pragma once

#include "ui/atoms/tap_target.h"

namespace kuvra {

enum class AppIconButtonVariant { outline, ghost };

// A square icon-only button. Its tooltip, when given, is also its accessible name; without one
// the screen that places it names it with setAccessibleName.
class AppIconButton final : public TapTarget {
    Q_OBJECT
public:
    explicit AppIconButton(char16_t icon, std::function<void()> onTap = {},
                           AppIconButtonVariant variant = AppIconButtonVariant::outline,
                           const QString &tooltip = QString(), QWidget *parent = nullptr);

    char16_t icon() const { return icon_; }
    AppIconButtonVariant variant() const { return variant_; }
    int dimension() const { return dimension_; }
    void setDimension(int dimension);

    QSize sizeHint() const override { return QSize(dimension_, dimension_); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t icon_;
    AppIconButtonVariant variant_;
    int dimension_ = 40;
};

} // namespace kuvra
