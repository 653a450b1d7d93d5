/*
 * Maps the theme's tokens onto Qt's palette roles. The loop gives the active, inactive and
 * disabled groups the same colours, so a window looks the same when it loses focus, and the lines
 * after it then dim the disabled group.
 */
#include "palette.h"

namespace kuvra {

QPalette paletteFor(const AppTheme &theme)
{
    const ColorTokens &k = theme.tokens;
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, k.background);
        p.setColor(group, QPalette::WindowText, k.foreground);
        p.setColor(group, QPalette::Base, k.card);
        p.setColor(group, QPalette::AlternateBase, k.muted);
        p.setColor(group, QPalette::Text, k.foreground);
        p.setColor(group, QPalette::PlaceholderText, k.mutedForeground);
        p.setColor(group, QPalette::Button, k.card);
        p.setColor(group, QPalette::ButtonText, k.foreground);
        p.setColor(group, QPalette::BrightText, k.primaryForeground);
        p.setColor(group, QPalette::Highlight, k.primary);
        p.setColor(group, QPalette::HighlightedText, k.primaryForeground);
        p.setColor(group, QPalette::Link, k.primary);
        p.setColor(group, QPalette::LinkVisited, k.primary);
        // Tool tips are inverted, with the foreground as their base and the background as their
        // text, as in the style sheet.
        p.setColor(group, QPalette::ToolTipBase, k.foreground);
        p.setColor(group, QPalette::ToolTipText, k.background);
        p.setColor(group, QPalette::Light, k.card);
        p.setColor(group, QPalette::Midlight, k.muted);
        p.setColor(group, QPalette::Mid, k.border);
        p.setColor(group, QPalette::Dark, k.input);
        p.setColor(group, QPalette::Shadow, theme.scheme.shadow);
    }
    // Has to come after the loop, which would otherwise put the full foreground back on disabled
    // text.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, k.mutedForeground);
    // The same muted fill that the filled button uses when disabled.
    p.setColor(QPalette::Disabled, QPalette::Button, k.muted);
    return p;
}

} // namespace kuvra
