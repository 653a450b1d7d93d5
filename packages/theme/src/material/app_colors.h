#pragma once

#include "theme/tokens/color_tokens.h"

namespace kuvra {

// Theme extension carrying the tokens a theme was built from, with the 12 % tints that status
// colours sit on.
class AppColors {
public:
    explicit AppColors(ColorTokens tokens) : tokens_(std::move(tokens)) {}

    const ColorTokens &tokens() const { return tokens_; }

    // color at opacity 0.12 over the opaque card colour; always opaque.
    QColor tintOf(const QColor &color) const;
    QColor primaryTint() const { return tintOf(tokens_.primary); }
    QColor successTint() const { return tintOf(tokens_.success); }
    QColor warningTint() const { return tintOf(tokens_.warning); }
    QColor infoTint() const { return tintOf(tokens_.info); }

    // Without another extension to move toward, this one stays as it is.
    AppColors lerp(const AppColors *other, double t) const;

    bool operator==(const AppColors &other) const = default;

private:
    ColorTokens tokens_;
};

inline constexpr double kTintOpacity = 0.12;

} // namespace kuvra
