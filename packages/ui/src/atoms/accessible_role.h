#pragma once

#include <QAccessible>

class QAbstractButton;
class QWidget;

namespace kuvra {

// Buttons whose checked state the screen owns (segments, chips, option rows, tabs) show it to
// assistive technology as a choice of the given role, checked while selected. Their press and
// toggle actions both click them as a tap would, so the screen selects: Qt's own toggle would
// flip the checked state behind the screen's back and leave two choices checked.
//
// Every checkable TapTarget is such a choice (a radio button unless told otherwise; an unchecked
// TapTarget is a button pressed the same way); other buttons become one through markAsChoice.
void markAsChoice(QAbstractButton *button, QAccessible::Role role = QAccessible::RadioButton);

// A plain widget that stands for something to assistive technology (a dialog, an alert, a list
// row): it reports role.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// A row that Return (or Enter, or Space) activates from the keyboard: to assistive technology it
// is a role with a press action that sends it Return, so both ways do the same.
void makeActivatable(QWidget *row, QAccessible::Role role = QAccessible::ListItem);

// A message that shows for a while (a toast, a snack bar): to assistive technology an alert
// named text. Call announce once it shows, so a screen reader reads it out.
void markAsAlert(QWidget *alert, const QString &text);
void announce(QWidget *alert);

// Installs, once, the factory that builds the accessible side of the widgets above.
void installAccessibleRoles();

} // namespace kuvra
