/*
 * Holds the terms screen's wording as two compile-time tables, one Indonesian and one English, and
 * hands them out through one shared string table. Callers take the entry for the app's language
 * from that table, so no text is chosen here.
 */
#include "terms_ui/terms_ui_strings.h"

namespace kuvra {
namespace {

// The designated initialisers must follow the field order of TermsUiStrings. A new field needs its
// text in both tables.
constexpr TermsUiStrings indonesian{
    .title = "Syarat dan Ketentuan",
    .readInEnglish = "Baca dalam bahasa Inggris",
    .readInIndonesian = "Baca dalam bahasa Indonesia",
    .englishCopyNote = "Ini salinan bahasa Inggris; teks bahasa Indonesia yang mengikat.",
    .readOther = "Baca syarat layanan",
    .close = "Tutup",
    .accept = "Saya menyetujui syarat dan ketentuan ini",
    .decline = "Tidak setuju",
    .kioskIntro = "Sebelum melanjutkan, baca ketentuan penggunaan dan pemberitahuan privasi: apa yang disimpan "
                  "perusahaan tentang Anda, dan hak Anda. Cukup sekali.",
    .tillIntro = "Sebelum memakai kasir ini, baca ketentuan penggunaan dan pemberitahuan privasi: apa yang disimpan "
                 "perusahaan tentang Anda, dan hak Anda. Cukup sekali.",
};

// Matches the Indonesian table field by field, including the note that the Indonesian text is the
// binding one.
constexpr TermsUiStrings english{
    .title = "Terms and conditions",
    .readInEnglish = "Read in English",
    .readInIndonesian = "Read in Indonesian",
    .englishCopyNote = "This is an English copy; the Indonesian text is binding.",
    .readOther = "Read the terms of service",
    .close = "Close",
    .accept = "I accept these terms and conditions",
    .decline = "I don't accept",
    .kioskIntro = "Before you continue, read the terms of use and privacy notice: what the company keeps about you, "
                  "and your rights. You only need to do this once.",
    .tillIntro = "Before using this till, read the terms of use and privacy notice: what the company keeps about you, "
                 "and your rights. You only need to do this once.",
};

} // namespace

const StringTable<TermsUiStrings> &termsUiStrings()
{
    // Built on the first call and kept until exit, so the returned reference stays valid. The
    // arguments are positional and of one type: swapping them would still compile and would
    // exchange the languages.
    static const StringTable<TermsUiStrings> table{indonesian, english};
    return table;
}

} // namespace kuvra
