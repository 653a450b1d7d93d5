/*
 * Holds the sales module's user texts as two parallel sets, Indonesian and English, and serves
 * them through one shared table. Both sets fill the same struct, so a screen names a member and
 * the table supplies the wording for the current language. Many texts are templates: numbered
 * marks such as %1 stand for values put in later, and a prefix such as the one on the pay button
 * ends in a space because a value follows it directly. A new text therefore takes three edits: the
 * member in the struct and its wording in each set, with the same marks.
 */
#include "pos_strings.h"

namespace kuvra {
namespace {

// Designated initialisers must follow the order in which the struct declares its members, or the
// code does not compile. A member left out just takes its default value, so a new text needs its
// entry both here and in the English set. Marks are tied to values by number: with Kopi and 3,
// stockLimit reads "Stok Kopi hanya 3". In the tax label the last % is printed as it stands, so 11
// gives "Pajak (11%)". Long subtitles are adjacent literals that the compiler joins without a gap,
// hence the space kept at the end of each first piece.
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
            .title = "Masukkan PIN",
            .titleOf = "PIN %1",
            .chooseCashier = "Pilih kasir",
            .noCashiers = "Belum ada kasir di terminal ini",
            .noCashiersHint = "Minta pemilik menugaskan kasir ke terminal ini di panel POS → Kasir, lalu tekan Coba Lagi.",
            .deleteKey = "Hapus",
            .checking = "Memverifikasi…",
            .changeCashier = "Ganti kasir",
        },
    .session = {.terminalFull = "Perangkat ini sudah mencapai batas sesi. Tutup sesi yang masih terbuka dulu."},
    .header = {},
    .reminder = {},
    .products =
        {
            .searchHint = "Cari nama, SKU, atau scan barcode…",
            .scanTooltip = "Pindai barcode",
            .allCategories = "Semua",
            .emptyTitle = "Produk Tidak Ditemukan",
            .emptyMessage = "Coba ubah kata kunci atau kategori.",
            .outOfStock = "Habis",
            .lowStock = "Sisa %1",
            .added = "%1 ditambahkan",
            .addOutOfStock = "%1 sedang habis",
            .stockLimit = "Stok %1 hanya %2",
            .codeNotFound = "Kode %1 tidak ditemukan",
        },
    .cart =
        {
            .title = "Keranjang",
            .clear = "Kosongkan",
            .emptyTitle = "Keranjang kosong",
            .emptyMessage = "Tambahkan produk untuk memulai transaksi",
            .subtotal = "Subtotal",
            .discount = "Diskon",
            .tax = "Pajak (%1%)",
            .total = "Total",
            .payPrefix = "Bayar ",
            .addDiscount = "Tambah Diskon",
            .discountPrefix = "Diskon: ",
            .itemDiscount = "Diskon item",
            .amountHint = "Nilai diskon",
            .percent = "%",
            .fixed = "Rp",
            .removeDiscount = "Hapus",
            .applyDiscount = "Tutup",
        },
    .gate =
        {
            .title = "Shift Belum Dibuka",
            .message = "Anda tidak dapat melakukan checkout sebelum shift dibuka.",
            .hint = "Hubungi Admin atau Manager untuk membuka shift.",
        },
    .device =
        {
            .settingUp = "Menyiapkan Perangkat",
            .enrolling = "Mendaftarkan perangkat ini ke server…",
            .notEnrolled = "Perangkat Belum Terdaftar",
            .ready = "Perangkat Siap",
            .readySubtitle = "Perangkat ini sudah aktif. Melanjutkan ke kasir…",
            .waiting = "Menunggu Disiapkan",
            .waitingSubtitle = "Perangkat ini belum aktif. Minta owner membuka panel → Perangkat, lalu aktifkan terminal "
                               "dengan kode di bawah.",
            .deactivated = "Perangkat Dinonaktifkan",
            .deactivatedSubtitle = "Owner menonaktifkan terminal ini. Aktifkan kembali di panel → Perangkat untuk memakai "
                                   "kasir.",
            .retired = "Perangkat Dipensiunkan",
            .retiredSubtitle = "Perangkat ini diblokir dari daftar. Hubungi owner untuk mengaktifkannya kembali di panel → "
                               "Perangkat.",
            .notFound = "Terminal Tidak Ditemukan",
            .notFoundSubtitle = "Terminal perangkat ini sudah dihapus di panel. Mendaftarkan ulang…",
            .codeLabel = "Kode Perangkat",
            .checking = "Memeriksa status perangkat…",
            .movesOn = "Layar ini akan lanjut otomatis setelah perangkat diaktifkan.",
            .unreachable = "Gagal Menghubungi Server",
        },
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

// Mirrors the Indonesian set member by member, but a sentence may place its marks in another
// order. Here stockLimit puts %2 first, so Kopi and 3 give "Only 3 of Kopi in stock"; renumbering
// the marks by position would swap the name and the count. Some texts quote others: noCashiersHint
// tells the user to tap Try again, which is the wording of common.tryAgain, and the Indonesian
// hint quotes Coba Lagi in the same way. Changing that button's label means changing the hint in
// the same language too. Rp and the percent sign are the same in both sets.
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
            .title = "Enter PIN",
            .titleOf = "%1's PIN",
            .chooseCashier = "Choose a cashier",
            .noCashiers = "No cashiers on this till yet",
            .noCashiersHint = "Ask the owner to assign a cashier to this till in the POS panel → Cashiers, then tap Try again.",
            .deleteKey = "Delete",
            .checking = "Checking…",
            .changeCashier = "Change cashier",
        },
    .session = {.terminalFull = "This device has reached its shift limit. Close the shifts still open first."},
    .header = {},
    .reminder = {},
    .products =
        {
            .searchHint = "Search name or SKU, or scan a barcode…",
            .scanTooltip = "Scan barcode",
            .allCategories = "All",
            .emptyTitle = "No products found",
            .emptyMessage = "Try a different keyword or category.",
            .outOfStock = "Out of stock",
            .lowStock = "%1 left",
            .added = "%1 added",
            .addOutOfStock = "%1 is out of stock",
            .stockLimit = "Only %2 of %1 in stock",
            .codeNotFound = "Code %1 not found",
        },
    .cart =
        {
            .title = "Cart",
            .clear = "Clear",
            .emptyTitle = "The cart is empty",
            .emptyMessage = "Add products to start a sale",
            .subtotal = "Subtotal",
            .discount = "Discount",
            .tax = "Tax (%1%)",
            .total = "Total",
            .payPrefix = "Pay ",
            .addDiscount = "Add discount",
            .discountPrefix = "Discount: ",
            .itemDiscount = "Item discount",
            .amountHint = "Discount amount",
            .percent = "%",
            .fixed = "Rp",
            .removeDiscount = "Remove",
            .applyDiscount = "Close",
        },
    .gate =
        {
            .title = "No shift open",
            .message = "You can't check out until a shift is open.",
            .hint = "Ask an admin or manager to open a shift.",
        },
    .device =
        {
            .settingUp = "Setting up the device",
            .enrolling = "Enrolling this device with the server…",
            .notEnrolled = "Device not enrolled yet",
            .ready = "Device ready",
            .readySubtitle = "This device is active. Opening the till…",
            .waiting = "Waiting for setup",
            .waitingSubtitle = "This device isn't active yet. Ask the owner to open the panel → Devices, then activate "
                               "the till with the code below.",
            .deactivated = "Device deactivated",
            .deactivatedSubtitle = "The owner deactivated this till. Reactivate it in the panel → Devices to use the till "
                                   "again.",
            .retired = "Device retired",
            .retiredSubtitle = "This device is blocked from the list. Ask the owner to reactivate it in the panel → "
                               "Devices.",
            .notFound = "Till not found",
            .notFoundSubtitle = "This device's till was deleted in the panel. Re-enrolling…",
            .codeLabel = "Device code",
            .checking = "Checking the device status…",
            .movesOn = "This screen moves on by itself once the device is activated.",
            .unreachable = "Couldn't reach the server",
        },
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

// Gives other source files their way to the texts, since both sets sit in an unnamed namespace and
// cannot be named from outside. Each call returns a reference to the same table, which lives until
// the program's statics are destroyed, so callers can keep the reference and need no copy. The
// table is const, so screens can share it without one changing the wording for another.
const StringTable<PosStrings> &posStrings()
{
    // Built on the first call, and the language guarantees that this happens once even if several
    // threads arrive together. Indonesian goes first because it is the base form; both arguments
    // have the same type, so swapping them would still compile and show each language's texts
    // under the other. The table waits for its first use, but the sets it takes are ordinary
    // globals of this file. Unless they are constant-initialised, a call from another file's
    // static initialiser has no promised order against them.
    static const StringTable<PosStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
