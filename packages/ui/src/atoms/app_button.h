#pragma once

#include "ui/atoms/tap_target.h"

class QVariantAnimation;

namespace kuvra {

enum class AppButtonVariant { primary, secondary, tint, ghost };
enum class AppButtonSize { small, medium, large };

// The metrics a button size decides, in logical pixels.
struct AppButtonMetrics {
    double height;
    double paddingH;
    double fontSize;
    double iconSize;
    double gap;
    double radius;
};
AppButtonMetrics appButtonMetrics(AppButtonSize size);

// The app's button. Without onPressed it is disabled: filled variants turn grey, the others only
// stop reacting. While loading it shows a spinner in place of its content and ignores presses,
// keeping its enabled colours. Icons are code points of the icon font; 0 means none.
class AppButton final : public TapTarget {
    Q_OBJECT
public:
    explicit AppButton(const QString &label, std::function<void()> onPressed = {},
                       AppButtonVariant variant = AppButtonVariant::primary,
                       AppButtonSize size = AppButtonSize::medium, QWidget *parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString &label);
    void setOnPressed(std::function<void()> onPressed) { setOnTap(std::move(onPressed)); }
    void setIcon(char16_t icon);
    void setTrailingIcon(char16_t icon);
    void setVariant(AppButtonVariant variant);
    // Named apart from QWidget::size(), which it would hide.
    void setButtonSize(AppButtonSize size);
    void setLoading(bool loading);
    void setExpand(bool expand);

    char16_t icon() const { return icon_; }
    char16_t trailingIcon() const { return trailingIcon_; }
    AppButtonVariant variant() const { return variant_; }
    AppButtonSize buttonSize() const { return size_; }
    bool loading() const { return loading_; }
    bool expand() const { return expand_; }

    // The colours the button shows now, from its theme.
    QColor foreground() const;
    QColor background() const; // transparent for the ghost variant

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool acceptsTaps() const override { return !loading_; }
    bool wantsEnabled() const override { return hasAction() || loading_; }
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool disabledLook() const { return !hasAction() && !loading_; }
    void showLabel(const QString &label);
    QFont labelFont() const;
    void relayout();
    void runSpinner();

    char16_t icon_ = 0;
    char16_t trailingIcon_ = 0;
    AppButtonVariant variant_;
    AppButtonSize size_;
    bool loading_ = false;
    bool expand_ = false;
    QVariantAnimation *spinner_;
};

} // namespace kuvra
