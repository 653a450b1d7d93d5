/*
 * Fills one set of interface texts in Indonesian and one in English, and hands both out as a
 * single shared table. The two sets are constants private to this file, so other code reaches them
 * only through the accessor at the end. The accessor pairs them on its first call and returns the
 * same table from then on.
 */
#include "kuvra_strings.h"

namespace kuvra {
namespace {

// The designators must follow the order in which KuvraStrings declares its members, or this
// doesn't compile. The notice is filled by position instead, title first and then body, so
// swapping its two strings would compile and show them the wrong way round.
const KuvraStrings indonesian{
    .deviceLabel = "Pemilik (Mac)",
    .fallbackNotice = {"Kuvra Work", "Ada pembaruan. Buka Kuvra Work untuk melihatnya."},
    .backupCopy =
        {
            .title = "Salinan di HP ini",
            .none = "Belum ada salinan di HP ini. Kuvra Work mengambil yang terbaru sekali sehari, lewat Wi-Fi.",
            .kept = "Cadangan perusahaan dari %1 ada di HP ini. Hanya dua lembar pemulihan yang bisa membukanya.",
            .save = "Simpan salinan",
        },
    .backOffice =
        {
            .retry = "Coba lagi",
            .noBackOffice = "Kepala toko ini tidak menyediakan back office.",
            .notRunning = "Back office di kepala toko belum berjalan. Coba lagi sebentar lagi.",
            .refused = "Kepala toko menolak: ",
            .unreachable = "Kepala toko tidak terjangkau. Coba lagi saat HP terhubung ke kepala toko.",
            .opening = "Membuka back office…",
            .cannotOpen = "Back office tidak bisa dibuka di HP ini.",
        },
    .error = {.title = "Kuvra Work tidak bisa dibuka", .tryAgain = "Coba lagi"},
    .shell =
        {
            .connecting = "Menghubungkan ke kepala toko…",
            .more = "Lainnya",
            .phone = "HP ini",
            .backOffice = "Back office",
            .tooOld = "Perbarui Kuvra Work ke versi %1 atau lebih baru dari toko aplikasi. Kepala toko tidak lagi "
                      "melayani versi ini.",
            .newer = "Kuvra Work %1 tersedia di toko aplikasi.",
            .headSection = "Kepala",
        },
    .personTerms = {.accepted = "Menyetujui ketentuan versi %1, %2", .notAccepted = "Belum menyetujui ketentuan versi %1"},
};

// Keep each placeholder's meaning the same as in the Indonesian set, even if the word order
// changes: in the accepted terms line %1 is the version and %2 the date, so 3 and 1 May read
// "Accepted terms version 3, 1 May". The refusal text ends in a space because the Head's message
// follows it directly.
const KuvraStrings english{
    .deviceLabel = "Owner (Mac)",
    .fallbackNotice = {"Kuvra Work", "There's something new. Open Kuvra Work to see it."},
    .backupCopy =
        {
            .title = "Copy on this phone",
            .none = "No copy on this phone yet. Kuvra Work takes the latest once a day, on Wi-Fi.",
            .kept = "The company backup from %1 is on this phone. Only two recovery sheets open it.",
            .save = "Save a copy",
        },
    .backOffice =
        {
            .retry = "Try again",
            .noBackOffice = "This head doesn't serve a back office.",
            .notRunning = "The back office on the head isn't running yet. Try again in a moment.",
            .refused = "The head refused: ",
            .unreachable = "Can't reach the head. Try again when this phone is connected to the head.",
            .opening = "Opening the back office…",
            .cannotOpen = "The back office can't open on this phone.",
        },
    .error = {.title = "Kuvra Work couldn't open", .tryAgain = "Try again"},
    .shell =
        {
            .connecting = "Connecting to the head…",
            .more = "More",
            .phone = "This phone",
            .backOffice = "Back office",
            .tooOld = "Update Kuvra Work to version %1 or later from the app store. The head no longer serves this "
                      "version.",
            .newer = "Kuvra Work %1 is available in the app store.",
            .headSection = "Head",
        },
    .personTerms = {.accepted = "Accepted terms version %1, %2", .notAccepted = "Terms version %1 not accepted yet"},
};

} // namespace

const StringTable<KuvraStrings> &kuvraStrings()
{
    // The argument order decides which language comes first in the table, and both arguments have
    // the same type, so the compiler wouldn't notice a swap. Being a local static, the table is
    // built once, even if several threads make the first call together.
    static const StringTable<KuvraStrings> table{indonesian, english};
    return table;
}

} // namespace kuvra
