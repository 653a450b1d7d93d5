/*
 * Keeps the process-wide language, Indonesian until set otherwise, and formats dates by it.
 */
#include "language.h"

#include <QLocale>

namespace kuvra {
namespace {
Language current = Language::indonesian;
} // namespace

void setAppLanguage(Language language) { current = language; }

Language appLanguage() { return current; }

QString mediumDate(QDate day)
{
    // The locale is given explicitly so that month names follow the app's language, not the
    // system's.
    if (appLanguage() == Language::english)
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("MMM d, yyyy"));
    return QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(day, QStringLiteral("d MMM yyyy"));
}

} // namespace kuvra
