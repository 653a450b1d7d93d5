#pragma once

#include <QString>

class QWidget;

namespace kuvra {

struct AppTheme;

// The shared controls in every variant and state, drawn in theme. Object names begin with prefix
// so tests find each one.
QWidget *buildGalleryControls(const AppTheme &theme, const QString &prefix, QWidget *parent);

} // namespace kuvra
