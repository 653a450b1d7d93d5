/*
 * Holds the app's own texts in Indonesian and English, matched to the struct's members by
 * position, and hands both out through one shared table.
 */
#include "app_strings.h"

namespace kuvra {
namespace {

const AppStrings indonesian{
    "Kuvra Work",
    {"Kuvra Work tidak dapat dimulai"},
    {"Daftar ulang", "Terima kasih telah berbelanja"},
};

const AppStrings english{
    "Kuvra Work",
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
