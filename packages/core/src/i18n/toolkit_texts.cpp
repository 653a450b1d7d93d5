/*
 * Supplies translations for the toolkit's own texts, from its installed files or from a built-in
 * Indonesian list. translateToolkit() swaps the translator installed in the application; from then
 * on the toolkit asks that translator for its texts. When it is a ToolkitTexts, translate() joins
 * context and source into a key and looks it up in a hash built once from the list.
 */
#include "toolkit_texts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>


namespace kuvra {
namespace {

// Context and source must match what the toolkit passes exactly, ampersands included: "&Open" and
// "Open" are separate entries. In the Indonesian text the ampersand marks the shortcut letter,
// which may differ from the source's, as in "Cu&t" and "Po&tong".
struct Entry {
    const char *context;
    const char *source;
    const char *indonesian;
};

// The ones the app's screens can show: dialog buttons, the editing menu of text fields, and the
// file dialog a receipt photo, a catalog file or a backup copy is chosen in.
constexpr Entry kEntries[] = {
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "Save", "Simpan"},
    {"QPlatformTheme", "Save All", "Simpan Semua"},
    {"QPlatformTheme", "Open", "Buka"},
    {"QPlatformTheme", "&Yes", "&Ya"},
    {"QPlatformTheme", "Yes to &All", "Ya untuk &Semua"},
    {"QPlatformTheme", "&No", "&Tidak"},
    {"QPlatformTheme", "N&o to All", "T&idak untuk Semua"},
    {"QPlatformTheme", "Abort", "Batalkan"},
    {"QPlatformTheme", "Retry", "Coba Lagi"},
    {"QPlatformTheme", "Ignore", "Abaikan"},
    {"QPlatformTheme", "Close", "Tutup"},
    {"QPlatformTheme", "Cancel", "Batal"},
    {"QPlatformTheme", "Discard", "Buang"},
    {"QPlatformTheme", "Help", "Bantuan"},
    {"QPlatformTheme", "Apply", "Terapkan"},
    {"QPlatformTheme", "Reset", "Atur Ulang"},
    {"QPlatformTheme", "Restore Defaults", "Kembalikan Bawaan"},
    {"QPlatformTheme", "Don't Save", "Jangan Simpan"},
    {"QPlatformTheme", "Close without Saving", "Tutup tanpa Menyimpan"},
    {"QLineEdit", "&Undo", "&Urungkan"},
    {"QLineEdit", "&Redo", "U&langi"},
    {"QLineEdit", "Cu&t", "Po&tong"},
    {"QLineEdit", "&Copy", "&Salin"},
    {"QLineEdit", "&Paste", "&Tempel"},
    {"QLineEdit", "Delete", "Hapus"},
    {"QLineEdit", "Select All", "Pilih Semua"},
    {"QWidgetTextControl", "&Undo", "&Urungkan"},
    {"QWidgetTextControl", "&Redo", "U&langi"},
    {"QWidgetTextControl", "Cu&t", "Po&tong"},
    {"QWidgetTextControl", "&Copy", "&Salin"},
    {"QWidgetTextControl", "Copy &Link Location", "Salin &Alamat Tautan"},
    {"QWidgetTextControl", "&Paste", "&Tempel"},
    {"QWidgetTextControl", "Delete", "Hapus"},
    {"QWidgetTextControl", "Select All", "Pilih Semua"},
    {"QFileDialog", "Look in:", "Lihat di:"},
    {"QFileDialog", "File &name:", "&Nama berkas:"},
    {"QFileDialog", "Files of type:", "Jenis berkas:"},
    {"QFileDialog", "&Open", "&Buka"},
    {"QFileDialog", "&Save", "&Simpan"},
    {"QFileDialog", "&Choose", "&Pilih"},
    {"QFileDialog", "Open", "Buka"},
    {"QFileDialog", "Save As", "Simpan Sebagai"},
    {"QFileDialog", "Find Directory", "Cari Folder"},
    {"QFileDialog", "Directory:", "Folder:"},
    {"QFileDialog", "All Files (*)", "Semua Berkas (*)"},
    {"QFileDialog", "Back", "Kembali"},
    {"QFileDialog", "Forward", "Maju"},
    {"QFileDialog", "Parent Directory", "Folder Induk"},
    {"QFileDialog", "Create New Folder", "Buat Folder Baru"},
    {"QFileDialog", "New Folder", "Folder Baru"},
    {"QFileDialog", "List View", "Tampilan Daftar"},
    {"QFileDialog", "Detail View", "Tampilan Rinci"},
    {"QFileDialog", "Sidebar", "Bilah Samping"},
    {"QFileDialog", "&Rename", "&Ganti Nama"},
    {"QFileDialog", "&Delete", "&Hapus"},
    {"QFileDialog", "Show &hidden files", "Tampilkan berkas &tersembunyi"},
    {"QFileDialog", "&New Folder", "Folder &Baru"},
    {"QFileDialog", "Recent Places", "Tempat Terkini"},
    {"QFileDialog", "My Computer", "Komputer Saya"},
    {"QFileDialog", "Computer", "Komputer"},
    {"QFileSystemModel", "Name", "Nama"},
    {"QFileSystemModel", "Size", "Ukuran"},
    {"QFileSystemModel", "Type", "Jenis"},
    {"QFileSystemModel", "Date Modified", "Tanggal Diubah"},
};

// The separator keeps the two parts apart: without it, context "ab" with source "c" would give the
// same key as "a" with "bc". Keeping the context in the key lets one source text have a different
// translation in each class.
QString keyOf(const char *context, const char *source)
{
    return QString::fromLatin1(context) + QChar(u'\x1f') + QString::fromUtf8(source);
}

const QHash<QString, QString> &table()
{
    // Built on the first lookup and kept until the program ends. If a context and source pair were
    // listed twice, the later entry would win.
    static const QHash<QString, QString> entries = [] {
        QHash<QString, QString> built;
        for (const Entry &entry : kEntries)
            built.insert(keyOf(entry.context, entry.source), QString::fromUtf8(entry.indonesian));
        return built;
    }();
    return entries;
}

} // namespace

// The disambiguation and the count are ignored, so an entry has a single form for all uses and
// numbers.
QString ToolkitTexts::translate(const char *context, const char *sourceText, const char *, int) const
{
    if (!context || !sourceText)
        return QString();
    // An unlisted text gives a null QString, which tells Qt to try the next translator and finally
    // fall back to the source text. An empty but non-null string would show as blank instead.
    return table().value(keyOf(context, sourceText));
}

void translateToolkit(Language language)
{
    // The translator is a child of the application and goes with it; the QPointer then becomes
    // null, so a later call with a new application does not touch a deleted object.
    static QPointer<QTranslator> installed;
    if (!QCoreApplication::instance())
        return;
    // The earlier choice goes first, so its texts cannot show through where the new translator has
    // none.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    const QLocale locale(language == Language::english ? QStringLiteral("en") : QStringLiteral("id"));
    auto *system = new QTranslator(QCoreApplication::instance());
    // Looks in the toolkit's translations folder for names such as qtbase_id. A file found here
    // takes precedence over the built-in list.
    if (system->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installed = system;
    } else {
        delete system;
        // The toolkit's source texts are already English, so no translator is needed; the previous
        // one has been removed above.
        if (language == Language::english)
            return;
        installed = new ToolkitTexts(QCoreApplication::instance());
    }
    // Installing sends the application a LanguageChange event, so the translator must be ready to
    // answer by now.
    QCoreApplication::installTranslator(installed);
}

} // namespace kuvra
