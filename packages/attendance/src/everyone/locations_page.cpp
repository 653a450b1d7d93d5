#include "locations_page.h"

#include "attendance/everyone/manager_page.h"
#include "attendance_strings.h"

namespace kuvra {

LocationsPage::LocationsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("locationsPage"));
    everyone::pageColumn(this, attendanceStrings().current().locations.title);
}

} // namespace kuvra
