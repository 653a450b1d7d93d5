#pragma once

#include <QString>

class QWidget;

namespace kuvra {

// A page with an endless progress indicator in its centre.
QWidget *progressPage(const char *objectName);
// A page with, centred, an optional title (title style), a text and an optional control under it.
QWidget *centredPage(const char *objectName, const QString &title, const QString &text, QWidget *control = nullptr);

} // namespace kuvra
