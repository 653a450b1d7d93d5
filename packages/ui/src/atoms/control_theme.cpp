/*
 * Helpers shared by the controls: finding the theme to paint in, deriving text styles and overlay
 * colours from it, drawing icons, and keeping theme and keyboard focus right in overlays.
 */
#include "control_theme.h"

#include "theme/material/app_fonts.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include <QPainter>
#include <QWidget>

namespace kuvra {

const AppTheme &controlTheme(const QWidget *widget)
{
    // An exception must not leave a Qt event handler. The fallback is built on the first failed
    // lookup and then lives on, so the returned reference stays valid.
    try {
        return appThemeOf(widget);
    } catch (...) {
        static const AppTheme fallback = BrandThemeMaterialX::light();
        return fallback;
    }
}

TextStyle scaledTo(const TextStyle &style, double pixels)
{
    TextStyle result = style.withSize(pixels);
    // A 16-pixel style with line height 24, scaled to 12, gets 24 * 12 / 16 = 18. A style without
    // a positive size uses pixels itself, which avoids dividing by zero.
    result.lineHeight = style.size > 0 ? style.lineHeight * pixels / style.size : pixels;
    return result;
}

QColor overlayOf(const QColor &foreground)
{
    QColor overlay = foreground;
    overlay.setAlphaF(0.08f);
    return overlay;
}

void drawIcon(QPainter &painter, const QRectF &box, char16_t icon, const QColor &color, double pixels)
{
    painter.save();
    painter.setFont(iconFont(pixels));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(icon)));
    painter.restore();
}

} // namespace kuvra

namespace kuvra {

void carryTheme(const QWidget *opener, QWidget *overlay)
{
    const AppTheme &wanted = controlTheme(opener);
    // Addresses are compared, not contents: when both widgets resolve to the same theme object,
    // nothing is applied.
    if (&wanted != &controlTheme(overlay))
        applyTheme(overlay, wanted);
}

bool cycleFocusWithin(QWidget *root, bool next)
{
    QList<QWidget *> chain;
    // The focus chain is a ring through the whole window, so the walk ends on returning to root
    // and keeps only its descendants.
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (root->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(root) && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    }
    if (chain.isEmpty())
        return false;
    // The index is -1 when nothing in root has focus or the focused widget was filtered out; focus
    // then enters at the first or last entry.
    const qsizetype at = chain.indexOf(root->focusWidget());
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : chain.size() - 1;
    else
        to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace kuvra
