#pragma once

#include "theme/material/text_theme.h"

#include <QWidget>

#include <functional>

namespace kuvra {

struct AppTheme;

// Text painted in a style of the widget's theme, wrapping at word boundaries, with the style's
// line height (or a given multiple of the font size) kept exactly, as labels cannot.
class StyledText final : public QWidget {
    Q_OBJECT
public:
    // The style, colour included, looked up on every paint, so the text follows theme changes.
    using StyleOf = std::function<TextStyle(const AppTheme &)>;

    StyledText(const QString &text, StyleOf style, QWidget *parent = nullptr);

    const QString &text() const { return text_; }
    void setText(const QString &text);
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return alignment_; }
    // Line height as a multiple of the font size; 0 keeps the style's own.
    void setLineHeightFactor(double factor);
    // One line, ending in an ellipsis when it does not fit.
    void setSingleLine(bool singleLine);
    // At most this many lines, the last ending in an ellipsis when the text goes on; 0 for no
    // limit.
    void setMaxLines(int maxLines);

    TextStyle style() const;
    double lineHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !singleLine_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int lineCount(double width) const;

    QString text_;
    StyleOf style_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    double lineHeightFactor_ = 0;
    bool singleLine_ = false;
    int maxLines_ = 0;
};

} // namespace kuvra
