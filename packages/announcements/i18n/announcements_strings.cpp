/*
 * Holds the words of the announcements screens in two languages and hands them out through one
 * shared table. Both sets are filled by position, so each text must stand where its member stands
 * in AnnouncementsStrings. Two swapped texts still compile and simply show the wrong word.
 */
#include "announcements_strings.h"

namespace kuvra {
namespace {

const AnnouncementsStrings indonesian{
    "Kabar",
    "Belum ada kabar.",
    "Dari ",
    "Berlaku sampai ",
    "Kepala toko tidak terjangkau.",
    "Coba lagi",
    "Batal",
    "Belum dibaca",
    "Disematkan",
    {
        "Pengumuman",
        "Muat ulang",
        "Tulis",
        "Ubah draf",
        "Draf",
        "Diarsipkan",
        "Sudah berakhir",
        "Dibaca %1 dari %2",
        "Terbitkan",
        "Hapus",
        "Lepas sematan",
        "Sematkan",
        "Arsipkan",
        "Yang perlu membaca",
        "Belum membaca",
    },
    {
        "Judul",
        "Isi",
        "Untuk",
        "Berakhir",
        "Tanpa batas waktu",
        "Hapus batas waktu",
        "Sematkan di atas",
        "Simpan draf",
        "Terbitkan",
    },
    {
        "Semua orang",
        "Cabang %1",
    },
    {
        "Admin",
        "Manajer %1",
    },
};

// Keep the order and the nesting equal to the Indonesian set. The markers %1 and %2 must stay in
// the texts that have them, since callers fill them in: "Read by %1 of %2" with 3 and 12 reads
// "Read by 3 of 12".
const AnnouncementsStrings english{
    "News",
    "No news yet.",
    "From ",
    "Valid until ",
    "Can't reach the head.",
    "Try again",
    "Cancel",
    "Unread",
    "Pinned",
    {
        "Announcements",
        "Refresh",
        "Write",
        "Edit draft",
        "Draft",
        "Archived",
        "Ended",
        "Read by %1 of %2",
        "Publish",
        "Delete",
        "Unpin",
        "Pin",
        "Archive",
        "Who needs to read it",
        "Not read yet",
    },
    {
        "Title",
        "Message",
        "For",
        "Ends",
        "No end date",
        "Remove end date",
        "Pin to the top",
        "Save draft",
        "Publish",
    },
    {
        "Everyone",
        "%1 branch",
    },
    {
        "Admin",
        "Manager of %1",
    },
};

} // namespace

const StringTable<AnnouncementsStrings> &announcementsStrings()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const StringTable<AnnouncementsStrings> table{indonesian, english};
    return table;
}

} // namespace kuvra
