#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Local-time texts depend on the zone; every run of these tests is in Jakarta (UTC+7, no summer
// time), set before anything reads the clock.
namespace {
const bool timeZoneFixed = [] {
    qputenv("TZ", "Asia/Jakarta");
    tzset();
    return true;
}();
} // namespace
