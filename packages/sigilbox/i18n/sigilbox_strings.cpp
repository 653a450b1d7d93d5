/*
 * Holds the screen-lock texts in Indonesian and English and hands both out in one table. The texts
 * fill SigilboxStrings by position, so their order must follow its fields.
 */
#include "sigilbox_strings.h"

namespace kuvra {
namespace {

const SigilboxStrings indonesian{
    {
        "Pasang kunci layar dulu",
        "Aplikasi ini menyimpan data perusahaan. Pasang PIN, pola, sandi, atau sidik jari di pengaturan "
        "perangkat, lalu kembali ke sini.",
        "Coba lagi",
    },
};

const SigilboxStrings english{
    {
        "Set a screen lock first",
        "This app keeps company data. Set a PIN, pattern, password or fingerprint in the device's settings, "
        "then come back here.",
        "Try again",
    },
};

} // namespace

const StringTable<SigilboxStrings> &sigilboxStrings()
{
    // Built on the first call and kept, so the returned reference stays valid afterwards.
    static const StringTable<SigilboxStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
