#pragma once

#include <QAccessible>

class QAbstractItemView;
class QWidget;

namespace kuvra {

// What the rows of a list do when opened: nothing (they are only read), what Return on the
// current row does, or that and, with the menu key, their menu.
enum class RowActions { none, press, pressAndMenu };

// A model role a list's model may answer with whether a row opens (a bool), where its rows
// differ; a row it does not answer for opens as the list's RowActions say.
inline constexpr int kRowOpensRole = Qt::UserRole + 0x0A11;
// A model role a list's model may answer with whether a row is the heading of the rows after it
// (a bool): such a row is read as a heading, not as a list item.
inline constexpr int kRowIsHeadingRole = Qt::UserRole + 0x0A12;

// The rows of a one-column list view become list items to assistive technology, its only
// children. A row is read whole: its name is its first line, its description the rest in reading
// order. A row painted by a delegate reads its Qt::AccessibleTextRole (or its text) and its
// Qt::AccessibleDescriptionRole; a row that is a widget placed over the view (see markRowWidget)
// reads what the widget shows, badges included, and its controls are its children. A row that
// opens has a press action, its default, that makes it current and sends the view Return, as
// the keyboard opens it; with menus, a show-menu action that sends the menu key.
void exposeRows(QAbstractItemView *view, RowActions actions);

// widget shows the row-th row of an exposed view (an index widget): to assistive technology it
// is that row, reached from the view or up from a control inside it. Call it once the widget is
// placed over the view: an interface made for the widget before is replaced.
void markRowWidget(QWidget *widget, int row);

// The texts a row widget shows, in reading order (the order of its layouts): its own name or
// text, then those of what it holds, without its controls, hidden parts, icon glyphs or repeats.
QStringList shownTexts(const QWidget *row);

// For the app's accessible factory: the interface of an exposed view or of a row widget, else
// null.
QAccessibleInterface *accessibleListPart(QWidget *widget);

} // namespace kuvra
