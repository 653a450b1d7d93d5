#pragma once

// The few text looks of the approval screens, and a named text made in one of them.
#include "theme/material/app_theme.h"
#include "ui/atoms/styled_text.h"

namespace kuvra::approvals::styles {

inline TextStyle body(const AppTheme &theme) { return theme.textTheme.bodyMedium; }
inline TextStyle muted(const AppTheme &theme)
{
    return theme.textTheme.bodySmall.withColor(theme.scheme.onSurfaceVariant);
}
inline TextStyle note(const AppTheme &theme)
{
    return theme.textTheme.labelSmall.withColor(theme.scheme.onSurfaceVariant);
}
inline TextStyle heading(const AppTheme &theme) { return theme.textTheme.titleSmall.withWeight(700); }
inline TextStyle title(const AppTheme &theme) { return theme.textTheme.bodyLarge.withWeight(600); }
inline TextStyle dialogTitle(const AppTheme &theme) { return theme.textTheme.titleMedium; }

// A text whose objectName is name, so that tests find it.
inline StyledText *named(const QString &text, const char *name, StyledText::StyleOf style)
{
    auto *label = new StyledText(text, std::move(style));
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace kuvra::approvals::styles
