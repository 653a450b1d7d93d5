#pragma once

#include <QDate>
#include <QString>

namespace kuvra {

// The languages of the user texts; Indonesian is the base.
enum class Language { indonesian, english };

// Set once at start-up, before any screen is built; texts are looked up when a screen or value
// is built.
void setAppLanguage(Language language);
Language appLanguage();

// A day as the app's language writes it in short: "Mar 5, 2025" or "5 Mar 2025".
QString mediumDate(QDate day);

} // namespace kuvra
