#pragma once

#include <QString>

class QWidget;

namespace kuvra {

// A page that only says something: an icon, a title and a message, centred, in the light theme,
// titled "Kuvra Work".
QWidget *makePlainPage(const QString &objectName, char16_t icon, const QString &title, const QString &message);

} // namespace kuvra
