/*
 * Keeps a widget's own theme in a named child object and finds the theme for a widget by walking
 * up its parents. applyTheme stores the theme and then pushes palette, font and style sheet onto
 * the root; appThemeOf reads back the nearest stored theme.
 */
#include "theme_context.h"

#include "theme/material/palette.h"
#include "theme/material/style_sheet.h"
#include "theme/material/theme_controller.h"

#include "sync/errors.h"

#include <QWidget>

namespace kuvra {
namespace {

// Carries a scoped theme as a child object of the widget it applies to.
class ThemeScope final : public QObject {
public:
    ThemeScope(QWidget *owner, AppTheme theme) : QObject(owner), theme(std::move(theme))
    {
        setObjectName(QStringLiteral("kuvraThemeScope"));
    }
    AppTheme theme;
};

ThemeScope *scopeOn(const QWidget *widget)
{
    // Direct children only: a scope deeper in the tree belongs to another widget and must not
    // answer for this one.
    return widget->findChild<ThemeScope *>(QStringLiteral("kuvraThemeScope"), Qt::FindDirectChildrenOnly);
}

} // namespace

const AppTheme &appThemeOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *scope = scopeOn(w))
            return scope->theme;
    }
    if (auto *controller = ThemeController::instance())
        return controller->current();
    throw StateError("No theme is installed for this widget");
}

void applyTheme(QWidget *root, const AppTheme &theme)
{
    // Overwriting in place keeps one scope per widget.
    if (auto *scope = scopeOn(root))
        scope->theme = theme;
    else
        new ThemeScope(root, theme);
    root->setPalette(paletteFor(theme));
    root->setFont(theme.textTheme.bodyMedium.font());
    root->setStyleSheet(styleSheetFor(theme));
    root->update();
}

} // namespace kuvra
