/*
 * Holds one full set of texts for Indonesian and one for English and hands both out through a
 * single table. Values go to members by position, so two texts swapped within a set still compile
 * and show up in each other's place.
 */
#include "kuvra_strings.h"

namespace kuvra {
namespace {

const KuvraStrings indonesian{
    "Kuvra Work",
    {
        "Ruang kerja belum tersedia",
        "Ruang kerja pribadi belum dibangun di versi ini. Untuk memakai komputer ini sebagai kasir, "
        "jalankan Kuvra Work dari folder \"Kuvra Work\" di dalam folder \"Kuvra Head\".",
    },
    {"Kuvra Work tidak dapat dimulai"},
    {"Absen dengan PIN", "Daftar ulang", "Terima kasih telah berbelanja"},
};

const KuvraStrings english{
    "Kuvra Work",
    {
        "The workspace is not available yet",
        "The personal workspace is not built in this version yet. To use this computer as a till, "
        "start Kuvra Work from the folder \"Kuvra Work\" inside the folder \"Kuvra Head\".",
    },
    {"Kuvra Work could not start"},
    {"Attendance by PIN", "Re-enrol", "Thank you for shopping with us"},
};

} // namespace

const StringTable<KuvraStrings> &kuvraStrings()
{
    // Built once, at the first call. Both arguments have the same type, so the compiler would not
    // notice them swapped.
    static const StringTable<KuvraStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
