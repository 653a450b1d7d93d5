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
            .requiredMark = " *",
        },
    .role =
        {
            .cashier = "Kasir",
            .senior = "Senior Kasir",
            .manager = "Manager",
            .admin = "Admin",
        },
    .terminal =
        {
            .forbidden = "Hanya admin atau manager yang boleh menutup paksa sesi orang lain.",
            .stillOpen = "Sesi %1 masih terbuka di perangkat ini",
            .stillOpenMessage = "Sesi ini memblokir pembukaan shift baru. Lanjutkan jika ini sesi Anda, atau tutup paksa "
                                "dengan persetujuan admin/manager.",
            .forceClose = "Tutup Paksa",
            .forceClosed = "Sesi %1 berhasil ditutup.",
            .title = "Tutup Paksa Sesi",
            .explanation = "Sesi %1 di %2 dibuka %3. Hitung kas di laci lalu tutup sesi ini.",
            .supervisor = "Masuk sebagai supervisor",
            .supervisorPlaceholder = "Pilih admin/manager lalu masukkan PIN untuk menyetujui.",
            .optionSeparator = " · ",
            .pin = "PIN",
        },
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
    .session =
        {
            .terminalFull = "Perangkat ini sudah mencapai batas sesi. Tutup sesi yang masih terbuka dulu.",
            .checking = "Memeriksa Shift",
            .pleaseWait = "Mohon tunggu…",
            .resume = "Lanjutkan Shift",
            .resumeSubtitle = "Lanjutkan shift sebelumnya di perangkat ini",
            .closeAndNew = "Tutup & Buka Shift Baru",
            .closeAndNewSubtitle = "Tutup shift lama dan mulai shift baru",
            .otherBranch = "Shift Terbuka di Cabang Lain",
            .otherBranchSubtitle = "Tutup shift cabang lain untuk melanjutkan",
            .open = "Buka Shift",
            .openSubtitle = "Mulai shift baru di perangkat ini",
            .till = "Perangkat",
            .cashier = "Kasir",
            .noCashier = "-",
            .terminalSeparator = " • ",
            .branch = "Cabang",
            .started = "Dimulai",
            .openingCash = "Saldo Awal",
            .transactions = "Transaksi",
            .transactionCount = "%1 transaksi",
            .totalSales = "Total Penjualan",
            .previousShift = "Shift Sebelumnya",
            .stillOpen = "Anda memiliki shift yang masih terbuka",
            .stillOpenMessage = "Lanjutkan shift atau tutup untuk memulai shift baru.",
            .newShift = "Shift Baru",
            .openingCashHint = "Masukkan jumlah kas awal di laci",
            .openAtOtherBranch = "Anda memiliki shift terbuka di cabang lain",
            .openAtOtherBranchMessage = "Tutup shift di cabang %1 terlebih dahulu untuk membuka shift di cabang ini.",
            .closePrevious = "Tutup shift sebelumnya",
            .closePreviousMessage = "Masukkan saldo kas untuk menutup shift, lalu lanjutkan membuat shift baru.",
            .expectedCash = "Saldo Kas Diharapkan",
            .actualCash = "Saldo Kas Aktual",
            .difference = "Selisih: ",
            .closeShift = "Tutup Shift",
            .closeAndContinue = "Tutup & Lanjutkan",
            .closedForNewShift = "Ditutup untuk memulai shift baru",
        },
    .header = {},
    .reminder = {},
    .products = {},
    .cart = {},
    .gate = {},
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
    .close =
        {
            .title = "Tutup Sesi",
            .subtitle = "Rekonsiliasi kas dan akhiri shift",
            .summary = "Ringkasan Sesi",
            .duration = "Durasi",
            .orders = "Order",
            .totalSales = "Total Penjualan",
            .breakdown = "Rincian Pembayaran",
            .reconciliation = "Rekonsiliasi Kas",
            .openingCash = "Saldo Awal",
            .cashPayments = "+ Pembayaran Tunai",
            .expectedCash = "Kas Diharapkan",
            .closingCash = "Saldo Akhir",
            .closingCashNote = "Hitung uang tunai di laci",
            .difference = "Selisih Kas",
            .balanced = "Seimbang",
            .over = "Lebih",
            .short_ = "Kurang",
        },
    .exit =
        {
            .title = "Keluar dari Kasir?",
            .messageWithShift = "Anda masih memiliki sesi aktif. Pilih \"Keluar Saja\" untuk membiarkan sesi tetap terbuka, "
                                "atau \"Tutup Sesi & Keluar\" untuk mengakhiri shift.",
            .message = "Yakin ingin keluar?",
            .closeAndExit = "Tutup Sesi & Keluar",
            .exitOnly = "Keluar Saja (Sesi Tetap Terbuka)",
            .exit = "Keluar",
        },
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
            .requiredMark = " *",
        },
    .role =
        {
            .cashier = "Cashier",
            .senior = "Senior cashier",
            .manager = "Manager",
            .admin = "Admin",
        },
    .terminal =
        {
            .forbidden = "Only an admin or manager can force close someone else's shift.",
            .stillOpen = "%1's shift is still open on this device",
            .stillOpenMessage = "This shift is stopping a new one from opening. Resume it if it's yours, or force close "
                                "it with admin/manager approval.",
            .forceClose = "Force close",
            .forceClosed = "%1's shift is closed.",
            .title = "Force close shift",
            .explanation = "%1's shift on %2 was opened %3. Count the cash in the drawer, then close this shift.",
            .supervisor = "Sign in as supervisor",
            .supervisorPlaceholder = "Choose an admin/manager, then enter their PIN to approve.",
            .optionSeparator = " · ",
            .pin = "PIN",
        },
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
    .session =
        {
            .terminalFull = "This device has reached its shift limit. Close the shifts still open first.",
            .checking = "Checking shift",
            .pleaseWait = "Please wait…",
            .resume = "Resume shift",
            .resumeSubtitle = "Continue the previous shift on this device",
            .closeAndNew = "Close & open a new shift",
            .closeAndNewSubtitle = "Close the old shift and start a new one",
            .otherBranch = "Shift open at another branch",
            .otherBranchSubtitle = "Close the other branch's shift to continue",
            .open = "Open shift",
            .openSubtitle = "Start a new shift on this device",
            .till = "Till",
            .cashier = "Cashier",
            .noCashier = "-",
            .terminalSeparator = " • ",
            .branch = "Branch",
            .started = "Started",
            .openingCash = "Opening cash",
            .transactions = "Transactions",
            .transactionCount = "%1",
            .totalSales = "Total sales",
            .previousShift = "Previous shift",
            .stillOpen = "You have a shift that's still open",
            .stillOpenMessage = "Resume the shift, or close it to start a new one.",
            .newShift = "New shift",
            .openingCashHint = "Enter the starting cash in the drawer",
            .openAtOtherBranch = "You have a shift open at another branch",
            .openAtOtherBranchMessage = "Close your shift at the %1 branch first to open a shift at this branch.",
            .closePrevious = "Close the previous shift",
            .closePreviousMessage = "Enter the cash balance to close the shift, then carry on to open a new one.",
            .expectedCash = "Expected cash",
            .actualCash = "Actual cash",
            .difference = "Difference: ",
            .closeShift = "Close shift",
            .closeAndContinue = "Close & continue",
            .closedForNewShift = "Closed to start a new shift",
        },
    .header = {},
    .reminder = {},
    .products = {},
    .cart = {},
    .gate = {},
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
    .close =
        {
            .title = "Close shift",
            .subtitle = "Reconcile the cash and end the shift",
            .summary = "Shift summary",
            .duration = "Duration",
            .orders = "Orders",
            .totalSales = "Total sales",
            .breakdown = "Payment breakdown",
            .reconciliation = "Cash reconciliation",
            .openingCash = "Opening cash",
            .cashPayments = "+ Cash payments",
            .expectedCash = "Expected cash",
            .closingCash = "Closing cash",
            .closingCashNote = "Count the cash in the drawer",
            .difference = "Cash difference",
            .balanced = "Balanced",
            .over = "Over",
            .short_ = "Short",
        },
    .exit =
        {
            .title = "Exit the till?",
            .messageWithShift = "You still have an active shift. Choose \"Just exit\" to leave the shift open, or \"Close "
                                "shift & exit\" to end it.",
            .message = "Are you sure you want to exit?",
            .closeAndExit = "Close shift & exit",
            .exitOnly = "Just exit (shift stays open)",
            .exit = "Exit",
        },
};

} // namespace

const StringTable<PosStrings> &posStrings()
{
    static const StringTable<PosStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
