#pragma once

#include <QString>

class QWidget;

namespace kuvra {

// The widest the column of a welcome or enrolment page grows, in logical pixels.
inline constexpr int kPageColumnWidth = 560;

// A page of the enrolment screens: column centred at most kPageColumnWidth wide, scrolling, under
// a title bar holding title (none for an empty title). name prefixes the parts' object names
// ("<name>-title", "<name>-scroll").
QWidget *pageWithTitle(const QString &name, const QString &title, QWidget *column);

} // namespace kuvra
