#include "language.h"

#include "core/i18n/toolkit_texts.h"

#include <QRegularExpression>

namespace kuvra::languages {
namespace {

// The language part of a locale name such as "en-GB", "id_ID.UTF-8" or "in".
QString languagePart(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[_.\\-@]"));
    return name.section(separators, 0, 0).trimmed().toLower();
}

} // namespace

QString code(Language language)
{
    return language == Language::english ? QStringLiteral("en") : QStringLiteral("id");
}

QLocale formatLocale(Language language)
{
    return language == Language::english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                         : QLocale(QLocale::Indonesian, QLocale::Indonesia);
}

QLocale locale(Language language) { return QLocale(code(language)); }

QList<QLocale> locales() { return {locale(Language::indonesian), locale(Language::english)}; }

Language of(const QStringList &localeNames)
{
    for (const QString &name : localeNames) {
        const QString part = languagePart(name);
        // The older Indonesian code reads as the current one.
        if (part == QLatin1String("id") || part == QLatin1String("in"))
            return Language::indonesian;
        if (part == QLatin1String("en"))
            return Language::english;
    }
    return Language::english;
}

Language ofDevice(const QStringList &preferred, const QString &localeName)
{
    if (!preferred.isEmpty())
        return of(preferred);
    return of({languagePart(localeName)});
}

Language ofDevice()
{
    // The locale name as the environment gives it, in the order the C library reads it.
    QString name;
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            break;
    }
    if (name.isEmpty())
        name = QLocale::system().name();
    return ofDevice(QLocale::system().uiLanguages(), name);
}

} // namespace kuvra::languages

namespace kuvra {

void speak(Language language)
{
    setAppLanguage(language);
    QLocale::setDefault(languages::formatLocale(language));
    translateToolkit(language);
}

} // namespace kuvra
