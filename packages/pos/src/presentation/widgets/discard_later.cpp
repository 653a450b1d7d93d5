/*
 * Hides, unparents and schedules deletion of a widget; null is ignored.
 */
#include "discard_later.h"

#include <QWidget>

namespace kuvra {

void discardLater(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace kuvra
