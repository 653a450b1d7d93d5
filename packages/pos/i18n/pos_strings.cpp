#include "pos_strings.h"

namespace kuvra {
namespace {

const PosStrings indonesian{
    .common =
        {
            .tryAgain = "Coba Lagi",
            .genericFailure = "Terjadi kesalahan. Silakan coba lagi.",
            .loadFailed = "Gagal memuat data.",
            .close = "Tutup",
            .cancel = "Batal",
            .back = "Kembali",
            .notes = "Catatan",
            .optional = "(opsional)",
            .closingNotesHint = "Catatan penutupan shift…",
            .openingNotesHint = "Catatan untuk shift ini…",
            .todayPrefix = "Hari ini, ",
        },
    .role =
        {
            .cashier = "Kasir",
            .senior = "Senior Kasir",
            .manager = "Manager",
            .admin = "Admin",
        },
    .terminal = {.forbidden = "Hanya admin atau manager yang boleh menutup paksa sesi orang lain."},
    .pin =
        {
            .invalid = "PIN salah. Silakan coba lagi.",
            .locked = "Terlalu banyak percobaan PIN. Coba lagi setelah %1.",
            .signInDeclined = "Belum masuk. Masukkan PIN lagi untuk mencoba lagi.",
        },
    .session = {.terminalFull = "Perangkat ini sudah mencapai batas sesi. Tutup sesi yang masih terbuka dulu."},
    .header = {},
    .reminder = {},
    .products = {},
    .cart = {},
    .gate = {},
    .device = {},
    .payment =
        {
            .cash = "Tunai",
            .card = "Kartu",
            .qris = "QRIS",
            .insufficientStock = "Stok \"%1\" tidak cukup. Tersedia: %2, diminta: %3.",
        },
    .processing =
        {
            .title = "Memproses Transaksi",
            .detail = "Memvalidasi stok dan memproses transaksi…",
            .warning = "Mohon tunggu, jangan tutup aplikasi.",
        },
    .failed = {.title = "Transaksi Gagal"},
    .receipt = {},
    .close = {},
    .exit = {},
};

const PosStrings english{
    .common =
        {
            .tryAgain = "Try again",
            .genericFailure = "Something went wrong. Please try again.",
            .loadFailed = "Couldn't load the data.",
            .close = "Close",
            .cancel = "Cancel",
            .back = "Back",
            .notes = "Notes",
            .optional = "(optional)",
            .closingNotesHint = "Notes on closing the shift…",
            .openingNotesHint = "Notes for this shift…",
            .todayPrefix = "Today, ",
        },
    .role =
        {
            .cashier = "Cashier",
            .senior = "Senior cashier",
            .manager = "Manager",
            .admin = "Admin",
        },
    .terminal = {.forbidden = "Only an admin or manager can force close someone else's shift."},
    .pin =
        {
            .invalid = "Wrong PIN. Please try again.",
            .locked = "Too many PIN attempts. Try again after %1.",
            .signInDeclined = "Not signed in. Enter the PIN again to retry.",
        },
    .session = {.terminalFull = "This device has reached its shift limit. Close the shifts still open first."},
    .header = {},
    .reminder = {},
    .products = {},
    .cart = {},
    .gate = {},
    .device = {},
    .payment =
        {
            .cash = "Cash",
            .card = "Card",
            .qris = "QRIS",
            .insufficientStock = "Not enough stock of \"%1\". Available: %2, requested: %3.",
        },
    .processing =
        {
            .title = "Processing transaction",
            .detail = "Checking stock and processing the transaction…",
            .warning = "Please wait, don't close the app.",
        },
    .failed = {.title = "Transaction failed"},
    .receipt = {},
    .close = {},
    .exit = {},
};

} // namespace

const StringTable<PosStrings> &posStrings()
{
    static const StringTable<PosStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
