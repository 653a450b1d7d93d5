#include "attendance_strings.h"

namespace kuvra {
namespace {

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
};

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
};

} // namespace

const StringTable<AttendanceStrings> &attendanceStrings()
{
    static const StringTable<AttendanceStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
