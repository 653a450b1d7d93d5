#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace kuvra {

// One style of the type scale. Sizes, line heights and letter spacing are logical pixels and
// may be fractional.
struct TextStyle {
    QString family;
    double size = 14;
    double lineHeight = 20;
    int weight = 400;
    double letterSpacing = 0;
    QColor color;

    // The style as a font, with the fractional size kept.
    QFont font() const;
    TextStyle withSize(double pixels) const;
    TextStyle withWeight(int cssWeight) const;
    TextStyle withColor(const QColor &c) const;

    bool operator==(const TextStyle &other) const = default;
};

struct TextTheme {
    TextStyle displayLarge;
    TextStyle displayMedium;
    TextStyle displaySmall;
    TextStyle headlineLarge;
    TextStyle headlineMedium;
    TextStyle headlineSmall;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle titleSmall;
    TextStyle bodyLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    TextStyle labelLarge;
    TextStyle labelMedium;
    TextStyle labelSmall;

    bool operator==(const TextTheme &other) const = default;
};

// Family of headings and titles, and of body and label text.
inline const QString kDisplayFamily = QStringLiteral("Manrope");
inline const QString kTextFamily = QStringLiteral("IBM Plex Sans");

// The English-like type scale of Material Design 3 (2021), as the toolkits ship it.
const TextTheme &materialTypeScale2021();

// The brand's type scale, every style in color.
TextTheme buildAppTextTheme(const QColor &color);

// A font of the given family whose height is pixels logical pixels, fractions kept.
QFont fontForPixels(const QString &family, double pixels, int cssWeight = 400);

} // namespace kuvra
