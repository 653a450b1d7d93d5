/*
 * Holds the texts of the people screens in Indonesian and English and offers them as one table.
 * Each language is a single PeopleStrings object filled by position, with nested braces for its
 * groups of texts. Both objects must therefore list the same texts in the same order, and a new
 * text has to go into both at the same place.
 */
#include "people_strings.h"

namespace kuvra {
namespace {

// Position alone ties a text to its use, so a swapped pair still compiles and shows the wrong
// words. A long text is split into adjacent literals that the compiler joins; a comma lost between
// two entries would join them the same way and shift the rest of the group. Repeated words must
// stay: "Ubah" stands twice in the third group, where English has "Edit" and "Change".
const PeopleStrings indonesian{
    "Orang",
    "Tambah orang",
    "Sudah tidak bekerja",
    "Batal",
    "Kepala toko tidak terjangkau.",
    "Coba lagi",
    {
        "Tidak diizinkan: ",
        "Tidak dikirim: Anda belum memastikan bahwa ini Anda.",
        "Tidak dikirim: komputer ini tidak bisa menandatanganinya.",
        "Jawaban kepala toko tidak bisa dibaca.",
    },
    {
        "Pemilik",
        "Admin",
        "Manajer ",
    },
    {
        "Ubah",
        "Berhenti ",
        "Tanpa cabang",
        "Peran",
        "Karyawan",
        "Ubah",
        "Peran diubah oleh pemilik, dari HP-nya.",
        "HP",
        "Belum ada HP terdaftar.",
        "Dicabut",
        "Dipakai",
        "Cabut",
        "Daftarkan HP",
        "Nonaktifkan",
        "Nonaktifkan %1?",
        "Untuk orang yang sudah tidak bekerja di sini. Datanya tetap tersimpan, tetapi HP-nya tidak bisa terhubung "
        "lagi dan tidak bisa menyetujui apa pun.",
    },
    {
        "Tambah orang",
        "Ubah data",
        "Nama",
        "Nomor HP",
        "Email",
        "Cabang",
        "Tanpa cabang",
        "Simpan",
    },
    {
        "Peran %1",
        "Peran lain",
        "Dipisah koma, misalnya keuangan, hrd",
        "Peran berlaku di HP-nya setelah pemilik mengesahkan kunci persetujuan HP itu.",
    },
    {
        "HP %1",
        "Di HP %1, pasang Kuvra Work dulu, lalu pindai kode pendaftarannya dengan Kuvra Work. Kode berlaku sekali, "
        "selama 10 menit, di jaringan toko.",
        "1. Pasang Kuvra Work",
        "Pindai dengan kamera HP-nya: membuka Google Play atau App Store. Lewati jika Kuvra Work sudah terpasang.",
        "2. Daftarkan HP",
        "Kode singkat",
        "Untuk HP yang tidak di toko: %1 mengetik kode ini di layar pertama Kuvra Work, lewat Punya kode singkat? "
        "Berlaku sekali, sampai %2, dan terkunci setelah 3 kali salah. Kode baru menggantikan yang lama.",
        "Kepala toko ini tidak menawarkan kode singkat.",
        "Salin teks kode",
        "Salin tautan",
        "Selesai",
    },
    {
        "Saya",
        "Anda belum ada di daftar orang perusahaan.",
        "HP saya",
        "HP ini",
    },
};

// Placeholders follow each language's grammar: "HP %1" is "%1's phone" here, but %1 and %2 must
// keep their meaning across both. Texts such as "Left on " and "Manager, " end in a space so that
// what is put after them does not run into them. The 10 minutes and the 3 tries are written out in
// both languages, so a change to either limit means editing both.
const PeopleStrings english{
    "People",
    "Add person",
    "No longer works here",
    "Cancel",
    "Can't reach the head.",
    "Try again",
    {
        "Not allowed: ",
        "Not sent: you did not confirm it is you.",
        "Not sent: this computer could not sign it.",
        "The head's answer could not be read.",
    },
    {
        "Owner",
        "Admin",
        "Manager, ",
    },
    {
        "Edit",
        "Left on ",
        "No branch",
        "Roles",
        "Staff member",
        "Change",
        "Roles are changed by the owner, from their phone.",
        "Phones",
        "No phones enrolled yet.",
        "Revoked",
        "In use",
        "Revoke",
        "Enrol a phone",
        "Deactivate",
        "Deactivate %1?",
        "For someone who no longer works here. Their data stays, but their phone can't connect any more or approve "
        "anything.",
    },
    {
        "Add person",
        "Edit details",
        "Name",
        "Phone number",
        "Email",
        "Branch",
        "No branch",
        "Save",
    },
    {
        "Roles for %1",
        "Other roles",
        "Comma-separated, e.g. finance, hr",
        "Roles take effect on their phone once the owner certifies that phone's approval key.",
    },
    {
        "%1's phone",
        "On %1's phone, install Kuvra Work first, then scan the enrolment code with Kuvra Work. The code works once, "
        "for 10 minutes, on the shop's network.",
        "1. Install Kuvra Work",
        "Scan with their phone's camera: it opens Google Play or the App Store. Skip this if Kuvra Work is already "
        "installed.",
        "2. Enrol the phone",
        "Short code",
        // The typographic apostrophe in "isn’t" and "Work’s", as the product writes them here.
        "For a phone that isn\u2019t in the shop: %1 types this code on Kuvra Work\u2019s first screen, under Have a "
        "short code? It works once, until %2, and locks after 3 wrong tries. A new code replaces the old one.",
        "This head offers no short codes.",
        "Copy code text",
        "Copy link",
        "Done",
    },
    {
        "Me",
        "You're not in the company's people list yet.",
        "My phones",
        "This phone",
    },
};

} // namespace

// Gives every caller the same table by reference; nothing is copied, and the reference stays valid
// until the program's static objects are destroyed.
const StringTable<PeopleStrings> &peopleStrings()
{
    // Built on the first call, which C++ makes safe even when several threads arrive together.
    // Indonesian goes first and English second; both have the same type, so the compiler would not
    // notice if they were swapped.
    static const StringTable<PeopleStrings> table{indonesian, english};
    return table;
}

} // namespace kuvra
