/*
 * Holds the attendance texts in Indonesian and English and hands them out as one shared table.
 * Each language is a constant filled by position, with nested braces for the groups of flags, PIN
 * texts and location consent. Since the entries carry no field names, both lists must keep the
 * same order as the fields of AttendanceStrings.
 */
#include "attendance_strings.h"

namespace kuvra {
namespace {

// Two neighbouring texts swapped by mistake would still compile and show under the wrong label. %1
// and %2 are filled in later: "Selamat bekerja, %1. Masuk %2." takes a name and a time, giving
// "Selamat bekerja, Ani. Masuk 08.00."
const AttendanceStrings indonesian{
    "Masuk",
    "Pulang",
    "Batal",
    {
        "Dikirim terlambat",
        "Di luar lokasi kerja",
        "Lokasi kurang akurat",
        "Lokasi palsu",
        "Tanpa lokasi",
    },
    {
        "Absen dengan PIN",
        "Sedang bekerja",
        "Sudah pulang",
        "Belum ada yang bisa absen dengan PIN di sini. Atur PIN di Kuvra Work: Absensi, PIN absen.",
        "PIN",
        "Absen masuk",
        "Absen pulang",
        "Selamat bekerja, %1. Masuk %2.",
        "Sampai jumpa, %1. Pulang %2.",
        "PIN salah.",
        "Terlalu banyak PIN salah. Coba lagi pukul %1.",
        "Belum tercatat. Masukkan PIN lagi untuk mencoba lagi.",
    },
    "Kepala toko tidak terjangkau.",
    "Coba lagi",
    "Absensi",
    "Sedang bekerja",
    "Belum absen masuk",
    "Absen masuk",
    "Absen pulang",
    "Belum ada absensi.",
    "Lokasi HP tidak terbaca: absensi ini akan ditandai.",
    "Menunggu terkirim ke kepala toko",
    "Dari luar jaringan toko",
    "Absensi %1 ditolak: %2",
    "Absensi tidak tersimpan: ",
    {
        "Pakai lokasi HP untuk absen?",
        "Saat Anda absen, HP ini membaca lokasinya dan mengirimnya ke kepala toko perusahaan Anda, untuk memeriksa Anda di lokasi kerja. Kepala toko hanya menyimpan lokasi kerja yang terdekat dan jaraknya, bukan titik lokasi Anda. Lokasi tidak dibaca di luar saat absen, dan tidak dikirim ke mana pun selain kepala toko.",
        "Jangan",
        "Setuju",
    },
};

// Each text must keep the placeholders of its Indonesian counterpart with the same meaning.
// "Attendance not saved: " ends in a space because the cause is put after it.
const AttendanceStrings english{
    "Clock-in",
    "Clock-out",
    "Cancel",
    {
        "Sent late",
        "Outside the work location",
        "Location not accurate",
        "Fake location",
        "No location",
    },
    {
        "Attendance by PIN",
        "At work",
        "Clocked out",
        "Nobody can clock in with a PIN here yet. Set PINs in Kuvra Work: Attendance, Attendance PINs.",
        "PIN",
        "Clock in",
        "Clock out",
        "Have a good day, %1. In at %2.",
        "See you, %1. Out at %2.",
        "Wrong PIN.",
        "Too many wrong PINs. Try again at %1.",
        "Not recorded yet. Enter the PIN again to retry.",
    },
    "Can't reach the head.",
    "Try again",
    "Attendance",
    "At work",
    "Not clocked in yet",
    "Clock in",
    "Clock out",
    "No attendance yet.",
    "Couldn't read the phone's location: this attendance will be flagged.",
    "Waiting to reach the head",
    "From outside the shop's network",
    "Attendance at %1 was refused: %2",
    "Attendance not saved: ",
    {
        "Use the phone's location for attendance?",
        "When you clock in or out, this phone reads its location and sends it to your company's head to check that you're at a work location. The head keeps only the nearest work location and how far you were from it, not your exact position. Your location isn't read at any other time, and it goes nowhere but the head.",
        "Don't allow",
        "Allow",
    },
};

} // namespace

// Returns a reference to the one table, so callers need no copy.
const StringTable<AttendanceStrings> &attendanceStrings()
{
    // Built on the first call and kept until the program ends. Indonesian comes first; both
    // arguments have the same type, so swapping them would compile and exchange the languages.
    static const StringTable<AttendanceStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
