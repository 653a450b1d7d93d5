/*
 * Holds the expense screens' texts in Indonesian and English and hands them out through one shared
 * StringTable, from which callers take the set for the language in force.
 */
#include "expense_strings.h"

namespace kuvra {
namespace {

// Texts are matched to fields by position alone. Two swapped lines still compile, so the order
// must follow the struct, inner groups included.
const ExpenseStrings indonesian{
    "Klaim",
    "Klaim baru",
    "Belum ada klaim.",
    "Struk",
    "Batal",
    "Kepala toko tidak terjangkau.",
    "Coba lagi",
    "Struk berupa PDF.",
    "Struk tidak bisa dibuka.",
    "Tutup",
    {
        "Sudah dibayar",
        "Menunggu persetujuan",
        "Disetujui, belum dibayar",
        "Ditolak",
        "Dibatalkan",
        "Kedaluwarsa",
        "Tidak bisa diajukan",
    },
    {
        "Jumlah (Rp)",
        "Untuk",
        "Keterangan",
        "Foto struk",
        "Struk terlampir",
        "Kirim",
        "Transport,Makan,Perlengkapan,Pulsa,Parkir,Lainnya",
        "Gambar (%1)",
    },
    {
        "Klaim semua orang",
        "%1 untuk dibayar \u00b7 %2",
        "Tandai dibayar",
        "Menunggu persetujuan pemilik sebelum dibayar.",
    },
};

// Follows the same order as the Indonesian set. The words around %1 and %2 may move, but the
// numbers keep their meaning, and the categories stay one comma-joined text because they are split
// at the commas.
const ExpenseStrings english{
    "Claims",
    "New claim",
    "No claims yet.",
    "Receipt",
    "Cancel",
    "Can't reach the head.",
    "Try again",
    "This receipt is a PDF.",
    "Couldn't open the receipt.",
    "Close",
    {
        "Paid",
        "Waiting for approval",
        "Approved, not paid yet",
        "Rejected",
        "Cancelled",
        "Expired",
        "Couldn't be submitted",
    },
    {
        "Amount (Rp)",
        "For",
        "Note",
        "Receipt photo",
        "Receipt attached",
        "Send",
        "Transport,Meals,Supplies,Phone credit,Parking,Other",
        "Images (%1)",
    },
    {
        "Everyone's claims",
        "To pay: %1 \u00b7 %2",
        "Mark as paid",
        "Waiting for the owner's approval before it's paid.",
    },
};

} // namespace

const StringTable<ExpenseStrings> &expenseStrings()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const StringTable<ExpenseStrings> table{indonesian, english};
    return table;
}

} // namespace kuvra
