/*
 * Paints a filled circle with a short text centred in it, both coloured by the name. setName
 * stores the name and schedules a repaint; the initials and the colour pair are not kept but
 * worked out again in paintEvent, so they follow the current name and theme. A text from
 * setShownText replaces the initials on screen while the colours still come from the name.
 */
#include "app_avatar.h"

#include "ui/atoms/control_theme.h"

#include <QPainter>
#include <QRegularExpression>

namespace kuvra {
namespace {

constexpr double kTextFactor = 0.36;

// The first n characters of text, counting a surrogate pair as one.
QString leadingCharacters(const QString &text, int n)
{
    int end = 0;
    // A high surrogate followed by its low half advances end by two units; a lone surrogate counts
    // as one, so end never passes the end of text.
    for (int taken = 0; taken < n && end < text.size(); ++taken)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate() ? 2 : 1;
    return text.left(end);
}

} // namespace

AppAvatar::AppAvatar(const QString &name, int size, QWidget *parent) : QWidget(parent), size_(size)
{
    setFixedSize(size, size);
    setName(name);
}

void AppAvatar::setName(const QString &name)
{
    name_ = name;
    // A blank name is announced as "?", which is what initialsOf returns for it.
    setAccessibleName(name.trimmed().isEmpty() ? initialsOf(name) : name.trimmed());
    update();
}

void AppAvatar::setShownText(const QString &text)
{
    shown_ = text;
    update();
}

QString AppAvatar::initialsOf(const QString &name)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(whiteSpace, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("?");
    if (parts.size() == 1)
        return leadingCharacters(parts.first(), 2).toUpper();
    // "one two three" gives "OT". Upper-casing comes last and may lengthen the result, as "ß"
    // becomes "SS".
    return (leadingCharacters(parts.first(), 1) + leadingCharacters(parts.last(), 1)).toUpper();
}

std::uint32_t AppAvatar::stableHash(const QString &name)
{
    std::uint32_t hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        // The cast stops sign extension: where char is signed, byte 0xC3 would otherwise be mixed
        // in as 0xFFFFFFC3 and change the hash between platforms.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619u;
    }
    return hash;
}

// The modulo is taken while the value is unsigned, so the index stays within 0 to 3.
int AppAvatar::pairIndexOf(const QString &name) { return static_cast<int>(stableHash(name) % 4); }

std::pair<QColor, QColor> AppAvatar::colorPair(const AppTheme &theme, int index)
{
    const AppColors &c = theme.colors;
    const ColorTokens &k = theme.tokens;
    switch (index) {
    case 1:
        return {c.infoTint(), k.info};
    case 2:
        return {c.successTint(), k.success};
    case 3:
        return {c.warningTint(), k.warning};
    // Index 0 lands here, and so does any index outside 1 to 3.
    default:
        return {c.tintOf(theme.scheme.primary), theme.scheme.primary};
    }
}

void AppAvatar::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    const auto [background, foreground] = colorPair(theme, pairIndexOf(name_));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawEllipse(QRectF(0, 0, size_, size_));
    painter.setFont(fontForPixels(theme.textTheme.bodyMedium.family, kTextFactor * size_, 800));
    painter.setPen(foreground);
    painter.drawText(QRectF(0, 0, size_, size_), Qt::AlignCenter, shownText());
}

} // namespace kuvra
