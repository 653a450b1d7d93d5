#include "app_fonts.h"

#include "theme/material/text_theme.h"

#include <QDir>
#include <QFontDatabase>
#include <QStringList>

namespace kuvra {
namespace {

bool addFiles(const QString &directory, const QStringList &patterns)
{
    bool any = false;
    const QDir dir(directory);
    for (const QString &file : dir.entryList(patterns, QDir::Files, QDir::Name))
        any |= QFontDatabase::addApplicationFont(dir.filePath(file)) >= 0;
    return any;
}

bool ensureFamily(const QString &family, const QString &directory, const QStringList &patterns)
{
    if (QFontDatabase::hasFamily(family))
        return true;
    addFiles(directory, patterns);
    return QFontDatabase::hasFamily(family);
}

AppFonts registerOnce()
{
    AppFonts fonts;
    fonts.manrope = ensureFamily(kDisplayFamily, QStringLiteral("/usr/share/fonts/truetype/manrope"),
                                 {QStringLiteral("Manrope-*.ttf")});
    // One file per weight: the web font's "latin" subset, which covers every text of the app. Its
    // "latin-ext" files carry the same family and weights without the basic letters; registered
    // too, the toolkit may pick one for a weight (bold, say) and draw its letters in another
    // family.
    fonts.ibmPlexSans = ensureFamily(kTextFamily, appFontsDirectory() + QStringLiteral("/ibm-plex-sans"),
                                     {QStringLiteral("ibm-plex-sans-latin-[0-9]*.woff2"), QStringLiteral("*.ttf"),
                                      QStringLiteral("*.otf")});
    fonts.materialIcons = ensureFamily(kIconFamily, QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont"),
                                       {QStringLiteral("MaterialIcons-Regular.ttf")});
    const QStringList sans{QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")};
    if (!fonts.manrope)
        QFont::insertSubstitutions(kDisplayFamily, sans);
    if (!fonts.ibmPlexSans)
        QFont::insertSubstitutions(kTextFamily, sans);
    return fonts;
}

} // namespace

QString appFontsDirectory()
{
    const QByteArray fromEnvironment = qgetenv("KUVRA_FONTS_DIR");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    return QStringLiteral(KUVRA_DEFAULT_FONTS_DIR);
}

AppFonts registerAppFonts()
{
    static const AppFonts fonts = registerOnce();
    return fonts;
}

QFont iconFont(double pixels)
{
    QFont font = fontForPixels(kIconFamily, pixels);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

} // namespace kuvra
