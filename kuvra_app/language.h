#pragma once

#include "core/i18n/language.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace kuvra::languages {

// "id" or "en": the language handed to every string table and the language of the app's locale.
QString code(Language language);
// The default of date and number formatting: Indonesian conventions, or English (United States).
QLocale formatLocale(Language language);
// The language alone, without a country.
QLocale locale(Language language);
// Both languages' locales, Indonesian first: the locales the app supports.
QList<QLocale> locales();

// The first of the locales, in their order, that is Indonesian ("id", or the older "in") or
// English decides; English when none is.
Language of(const QStringList &localeNames);

// The language of the device's preferred locales; when it reports none, of the language part of
// its locale name (such as "id_ID.UTF-8").
Language ofDevice();
Language ofDevice(const QStringList &preferred, const QString &localeName);

} // namespace kuvra::languages

namespace kuvra {

// Sets the language of every string table, the default locale of formatting and the toolkit's
// own texts. Run once, before any screen is built.
void speak(Language language);

} // namespace kuvra
