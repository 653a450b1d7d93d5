#include "app_strings.h"

namespace kuvra {
namespace {

const AppStrings indonesian{
    "Kuvra Work",
    {
        "Ruang kerja belum tersedia",
        "Ruang kerja pribadi belum dibangun di versi ini. Untuk memakai komputer ini sebagai kasir, "
        "jalankan Kuvra Work dari folder \"Kuvra Work\" di dalam folder \"Kuvra Head\".",
    },
    {"Kuvra Work tidak dapat dimulai"},
    {"Daftar ulang", "Terima kasih telah berbelanja"},
};

const AppStrings english{
    "Kuvra Work",
    {
        "The workspace is not available yet",
        "The personal workspace is not built in this version yet. To use this computer as a till, "
        "start Kuvra Work from the folder \"Kuvra Work\" inside the folder \"Kuvra Head\".",
    },
    {"Kuvra Work could not start"},
    {"Re-enrol", "Thank you for shopping with us"},
};

} // namespace

const StringTable<AppStrings> &appStrings()
{
    static const StringTable<AppStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
