/*
 * Holds the texts of the leave screens in Indonesian and English and hands them out as one table.
 * Both sets are filled by position, in the field order of LeaveStrings, and the nested braces are
 * its status, form and admin groups. Two texts swapped within a group still compile and merely
 * show in the wrong place, so a change to the struct has to be made at the same position in both
 * sets.
 */
#include "leave_strings.h"

namespace kuvra {
namespace {

// Keep %1 where a text has it, since the number goes there: with 5, the third text reads "Sisa 5
// hari".
const LeaveStrings indonesian{
    "Cuti",
    "Ajukan cuti",
    "Sisa %1 hari",
    "Pengajuan saya",
    "Belum ada pengajuan cuti.",
    "%1 hari",
    "Hari libur",
    "Kepala toko tidak terjangkau.",
    "Coba lagi",
    "Batal",
    "Simpan",
    {
        "Menunggu persetujuan",
        "Disetujui",
        "Ditolak",
        "Dibatalkan",
        "Kedaluwarsa",
        "Tidak bisa diajukan",
    },
    {
        "Jenis cuti",
        "Pilih tanggal",
        "Setengah hari",
        "Alasan",
        "Kirim",
    },
    {
        "Cuti semua orang",
        "Pengajuan",
        "Jenis",
        "Hari libur",
        "Tanpa batas",
        "%1 hari setahun",
        "Tidak dibayar",
        "Tidak dipakai",
        "Tambah jenis cuti",
        "Hari libur tidak dihitung sebagai hari cuti.",
        "Hapus",
        "Tambah hari libur",
        "Ubah jenis cuti",
        "Nama",
        "Hari setahun",
        "0 untuk tanpa batas, seperti sakit",
        "Dibayar",
        "Dipakai",
        "Nama hari libur",
    },
};

// The number follows a label, so "Days left: 1" and "Days left: 12" both read correctly without a
// plural form.
const LeaveStrings english{
    "Leave",
    "Ask for leave",
    "Days left: %1",
    "My requests",
    "No leave requests yet.",
    "Days: %1",
    "Holidays",
    "Can't reach the head.",
    "Try again",
    "Cancel",
    "Save",
    {
        "Waiting for approval",
        "Approved",
        "Rejected",
        "Cancelled",
        "Expired",
        "Couldn't be submitted",
    },
    {
        "Leave type",
        "Pick dates",
        "Half day",
        "Reason",
        "Send",
    },
    {
        "Everyone's leave",
        "Requests",
        "Types",
        "Holidays",
        "No limit",
        "Days a year: %1",
        "Unpaid",
        "Not in use",
        "Add leave type",
        "Holidays don't count as days of leave.",
        "Delete",
        "Add holiday",
        "Edit leave type",
        "Name",
        "Days a year",
        "0 for no limit, as for sick leave",
        "Paid",
        "In use",
        "Holiday name",
    },
};

} // namespace

const StringTable<LeaveStrings> &leaveStrings()
{
    // Created on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const StringTable<LeaveStrings> table{indonesian, english};
    return table;
}

} // namespace kuvra
