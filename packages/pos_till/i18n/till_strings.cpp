/*
 * Supplies the till's own texts in two languages. Each language is one TillStrings constant,
 * grouped by screen, and tillStrings() hands out a single shared StringTable built from the pair.
 * Callers go through current() and then take the block of their screen, as the camera page does
 * with tillStrings().current().scan. A text added to the struct has to be filled in twice, once
 * for each language, and a change of meaning has to be carried over by hand.
 */
#include "till_strings.h"

namespace kuvra {
namespace {

// Designated initialisers must follow the order in which TillStrings declares its members, in the
// nested blocks too; a swapped pair does not compile. Long texts are adjacent literals joined with
// nothing between them, so each piece but the last ends in a space: without it "di sini. " and
// "Kasir ini" would run together. tillLabel also ends up in stored data, as the first word of a
// new till's name, so editing it leaves names already stored as they are.
const TillStrings indonesian{
    .formerCashier = "Kasir lama",
    .tillLabel = "Kasir",
    .enrol = {
        .appTitle = "Kuvra Work",
        .title = "Hubungkan ke kepala toko",
        .explanation = "Di kepala toko, buka Daftarkan kasir, lalu pindai kode QR-nya atau tempel teks kodenya di sini. "
                       "Kasir ini akan mulai baru dengan katalog dan kasir dari kepala toko.",
        .scan = "Pindai kode QR",
        .fieldLabel = "Teks kode",
        .connect = "Hubungkan",
        .notATill = "Itu kode untuk HP seseorang, bukan untuk kasir. Pindai kode itu dengan Kuvra Work di HP orangnya, "
                    "atau minta kode kasir di kepala toko.",
        .notACode = "Itu bukan kode pendaftaran kepala toko.",
        .refused = "Kepala toko menolak. Kode berlaku sekali selama 10 menit; minta kode baru.",
        .unreachable = "Kepala toko tidak terjangkau. Pastikan perangkat ini di Wi-Fi yang sama dengan kepala toko.",
    },
    .scan = {
        .title = "Pindai Barcode",
        .flash = "Flash",
        .switchCamera = "Ganti kamera",
        .back = "Kembali",
        .noCamera = "Komputer ini tidak punya kamera. Ketik kodenya atau pakai pemindai barcode.",
    },
    .rejoin = {
        .title = "Perusahaan pindah ke kunci baru",
        .explanation = "Kepala toko mengumumkan kepindahan perusahaan ke kunci baru. Setelah semua penjualan kasir ini "
                       "terkirim, daftarkan ulang kasir ini ke kepala toko dengan kode baru darinya.",
        .allSent = "Semua yang ada di kasir ini sudah terkirim ke kepala toko.",
        .unsent = "%1 catatan belum terkirim. Sinkronkan dulu; yang belum terkirim akan hilang.",
        .notSynced = "Belum sinkron sejak kasir dibuka. Sinkronkan dulu.",
        .sync = "Sinkronkan",
        .leave = "Lepas dan daftar ulang",
        .dialogTitle = "Lepas kasir ini dari perusahaan lama?",
        .dialogText = "Data kasir ini dihapus dari perangkat; semuanya sudah ada di kepala toko. Lalu kasir ini "
                      "didaftarkan ulang dengan kode baru.",
        .dialogCancel = "Batal",
        .dialogConfirm = "Lepas dan daftar ulang",
    },
    .terms = {
        .intro = "Sebelum memakai kasir ini, baca ketentuan penggunaan dan pemberitahuan privasi: apa yang disimpan "
                 "perusahaan tentang Anda, dan hak Anda. Cukup sekali.",
    },
};

// unsent must keep its %1 in both languages. Here the number stands after a colon, so the sentence
// reads as well with 1 as with 12 and needs no singular form. The ten minutes and the single use
// named in refused are plain words, not taken from a constant, so both languages have to be edited
// if that rule changes. dialogText says that the head already has everything, which agrees with
// allSent and not with unsent.
const TillStrings english{
    .formerCashier = "Former cashier",
    .tillLabel = "Till",
    .enrol = {
        .appTitle = "Kuvra Work",
        .title = "Connect to the head",
        .explanation = "On the head, open Enrol a till, then scan its QR code or paste its code text here. This till "
                       "will start fresh with the catalog and cashiers from the head.",
        .scan = "Scan QR code",
        .fieldLabel = "Code text",
        .connect = "Connect",
        .notATill = "That code is for someone's phone, not a till. Scan it with Kuvra Work on that person's phone, or "
                    "get a till code from the head.",
        .notACode = "That isn't an enrolment code from the head.",
        .refused = "The head refused. A code works once, for 10 minutes; ask for a new one.",
        .unreachable = "Can't reach the head. Make sure this device is on the same Wi-Fi as the head.",
    },
    .scan = {
        .title = "Scan barcode",
        .flash = "Flash",
        .switchCamera = "Switch camera",
        .back = "Back",
        .noCamera = "This computer has no camera. Type the code or use a barcode scanner.",
    },
    .rejoin = {
        .title = "The company is moving to a new key",
        .explanation = "The head has announced the company's move to a new key. Once all of this till's sales have "
                       "been sent, re-enrol this till with a new code from the head.",
        .allSent = "Everything on this till has been sent to the head.",
        .unsent = "Records not sent yet: %1. Sync first; anything not sent will be lost.",
        .notSynced = "Not synced since this till was opened. Sync first.",
        .sync = "Sync",
        .leave = "Unlink and re-enrol",
        .dialogTitle = "Unlink this till from the old company?",
        .dialogText = "This till's data is deleted from the device; it's all on the head already. Then this till is "
                      "re-enrolled with a new code.",
        .dialogCancel = "Cancel",
        .dialogConfirm = "Unlink and re-enrol",
    },
    .terms = {
        .intro = "Before using this till, read the terms of use and privacy notice: what the company keeps about you, "
                 "and your rights. You only need to do this once.",
    },
};

} // namespace

const StringTable<TillStrings> &tillStrings()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference; C++ runs this construction once even when threads call together. Both arguments
    // have the same type, so swapping the languages would still compile.
    static const StringTable<TillStrings> table(indonesian, english);
    return table;
}

} // namespace kuvra
