#include "kiosk_pins_page.h"

#include "attendance/everyone/manager_page.h"
#include "attendance_strings.h"

namespace kuvra {

KioskPinsPage::KioskPinsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kioskPinsPage"));
    everyone::pageColumn(this, attendanceStrings().current().pins.title);
}

} // namespace kuvra
