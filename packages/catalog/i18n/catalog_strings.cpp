/*
 * Holds the wording of the catalog screens in Indonesian and English and hands both out through
 * one table. The two constants fill the same members, so a text has the same path, such as
 * products.stock, in either language. catalogStrings builds the table from them on its first call
 * and returns that same table from then on. Nothing is filled in here: texts with %1 or %2 are
 * patterns that need their values put in before they are shown, so a change to a placeholder also
 * concerns the code that supplies the value.
 */
#include "catalog_strings.h"

namespace kuvra {
namespace {

// Designated initializers have to follow the order in which the members are declared, so a new
// text goes in at the same place in both languages. The number of a placeholder says which value
// it takes: in confirmProducts %1 is the number of products and %2 the branch, so 12 and Pusat
// give "12 produk akan masuk katalog, dengan stok awalnya di cabang Pusat". In stock.current %1 is
// the branch and %2 the quantity. The spaces in pricePrefix and separator are part of the text,
// and trimming them would run the neighbouring parts together.
const CatalogStrings indonesian{
    .title = "Katalog",
    .unreachable = "Kepala toko tidak terjangkau. Mencoba lagi…",
    .tryAgain = "Coba lagi",
    .approvalPending = "Dikirim untuk persetujuan. Perubahan berlaku setelah disetujui.",
    .noBranches = "Belum ada cabang.",
    .branch = "Cabang: %1",
    .importCatalog =
        {
            .importFromFile = "Impor dari file",
            .unreadable = "File katalog tidak bisa dibaca: %1",
            .confirmTitle = "Impor katalog?",
            .confirmProducts = "%1 produk akan masuk katalog, dengan stok awalnya di cabang %2. Impor hanya sekali, "
                               "untuk katalog yang masih kosong.",
            .cashiersSkipped = "%1 kasir di file tidak diimpor: kasir adalah karyawan dengan PIN, diatur di Orang.",
            .cancel = "Batal",
            .import = "Impor",
            .imported = "%1 produk diimpor.",
            .alreadyImported = "Katalog sudah berisi produk. Impor hanya untuk katalog yang masih kosong.",
            .headTooOld = "Kepala toko ini belum bisa menerima impor. Perbarui kepala toko dulu.",
            .empty = "Katalog masih kosong. Tambahkan produk satu per satu, atau impor sekaligus dari file katalog "
                     "(JSON).",
        },
    .products =
        {
            .newProduct = "Produk baru",
            .search = "Cari produk",
            .stock = "Stok %1",
            .inactive = "Nonaktif",
            .edit = "Ubah",
            .receiveStock = "Terima stok",
            .countStock = "Hitung stok",
            .deactivate = "Nonaktifkan",
            .activate = "Aktifkan",
            .pricePrefix = "Rp ",
        },
    .product =
        {
            .newTitle = "Produk baru",
            .editTitle = "Ubah produk",
            .name = "Nama",
            .price = "Harga",
            .barcode = "Barcode",
            .sku = "SKU",
            .category = "Kategori",
            .unit = "Satuan",
            .openingStock = "Stok awal di %1",
            .required = "Wajib diisi",
            .cancel = "Batal",
            .save = "Simpan",
        },
    .stock =
        {
            .receiveTitle = "Terima stok: %1",
            .countTitle = "Hitung stok: %1",
            .current = "Stok di %1 sekarang: %2",
            .received = "Jumlah diterima",
            .counted = "Jumlah hasil hitung",
            .notANumber = "Masukkan angka 0 atau lebih",
            .notPositive = "Masukkan angka lebih dari 0",
            .cancel = "Batal",
            .save = "Simpan",
        },
    .personCashier =
        {
            .title = "Kasir",
            .loading = "Memuat…",
            .inactive = "nonaktif",
            .noBranch = "Atur cabangnya dulu: kasir bekerja di cabang tempat orangnya bekerja.",
            .notCashier = "Bukan kasir",
            .make = "Jadikan kasir",
            .change = "Ubah",
        },
    .cashier =
        {
            .newTitle = "Kasir baru",
            .editTitle = "Ubah kasir",
            .role = "Peran",
            .pin = "PIN",
            .newPin = "PIN baru",
            .pinHelp = "4 sampai 8 angka, sepanjang PIN di kasir (biasanya 4).",
            .keepPinHelp = "Kosongkan jika PIN tidak diubah.",
            .pinInvalid = "PIN 4 sampai 8 angka",
            .active = "Aktif",
            .cancel = "Batal",
            .save = "Simpan",
        },
    .roles =
        {
            .cashier = "Kasir",
            .senior = "Kasir senior",
            .manager = "Manajer",
            .admin = "Admin",
        },
    .sales = {.title = "Penjualan"},
    .reports =
        {
            .today = "Hari ini",
            .previousDay = "Hari sebelumnya",
            .nextDay = "Hari berikutnya",
            .sales = "Penjualan",
            .transactionCount = "%1 transaksi",
            .cash = "Tunai",
            .card = "Kartu",
            .qris = "QRIS",
            .bestSellers = "Produk terlaris",
            .sold = "%1 terjual",
            .transactions = "Transaksi",
            .noSales = "Belum ada penjualan pada hari ini.",
            .separator = " · ",
        },
};

// Counts mostly stand after a colon here, as in "Products imported: 1.", which reads correctly for
// one and for many without a plural form. Indonesian nouns don't change with number, so there the
// count can come first. Each placeholder must keep the number it has in the Indonesian text, even
// where the word order differs. The 4 to 8 digits of a PIN are spelled out in pinHelp and
// pinInvalid in both languages, so a change to that rule touches four texts. Cancel and save are
// separate members in each group, and rewording one leaves the others as they are.
const CatalogStrings english{
    .title = "Catalog",
    .unreachable = "Can't reach the head. Trying again…",
    .tryAgain = "Try again",
    .approvalPending = "Sent for approval. The change takes effect once it's approved.",
    .noBranches = "No branches yet.",
    .branch = "Branch: %1",
    .importCatalog =
        {
            .importFromFile = "Import from file",
            .unreadable = "Can't read the catalog file: %1",
            .confirmTitle = "Import catalog?",
            .confirmProducts = "Products going into the catalog: %1, with their opening stock at the %2 branch. You "
                               "can import only once, into an empty catalog.",
            .cashiersSkipped = "Cashiers in the file not imported: %1. A cashier is a staff member with a PIN, set "
                               "up in People.",
            .cancel = "Cancel",
            .import = "Import",
            .imported = "Products imported: %1.",
            .alreadyImported = "The catalog already has products. Import only works on an empty catalog.",
            .headTooOld = "This head can't take imports yet. Update the head first.",
            .empty = "The catalog is empty. Add products one at a time, or import them all at once from a catalog "
                     "file (JSON).",
        },
    .products =
        {
            .newProduct = "New product",
            .search = "Search products",
            .stock = "Stock: %1",
            .inactive = "Inactive",
            .edit = "Edit",
            .receiveStock = "Receive stock",
            .countStock = "Count stock",
            .deactivate = "Deactivate",
            .activate = "Activate",
            .pricePrefix = "Rp ",
        },
    .product =
        {
            .newTitle = "New product",
            .editTitle = "Edit product",
            .name = "Name",
            .price = "Price",
            .barcode = "Barcode",
            .sku = "SKU",
            .category = "Category",
            .unit = "Unit",
            .openingStock = "Opening stock at %1",
            .required = "Required",
            .cancel = "Cancel",
            .save = "Save",
        },
    .stock =
        {
            .receiveTitle = "Receive stock: %1",
            .countTitle = "Count stock: %1",
            .current = "Current stock at %1: %2",
            .received = "Quantity received",
            .counted = "Quantity counted",
            .notANumber = "Enter a number of 0 or more",
            .notPositive = "Enter a number greater than 0",
            .cancel = "Cancel",
            .save = "Save",
        },
    .personCashier =
        {
            .title = "Cashier",
            .loading = "Loading…",
            .inactive = "inactive",
            .noBranch = "Set their branch first: a cashier works at the branch where the person works.",
            .notCashier = "Not a cashier",
            .make = "Make cashier",
            .change = "Change",
        },
    .cashier =
        {
            .newTitle = "New cashier",
            .editTitle = "Edit cashier",
            .role = "Role",
            .pin = "PIN",
            .newPin = "New PIN",
            .pinHelp = "4 to 8 digits, the same length as the PIN on the till (usually 4).",
            .keepPinHelp = "Leave empty to keep the current PIN.",
            .pinInvalid = "The PIN must be 4 to 8 digits",
            .active = "Active",
            .cancel = "Cancel",
            .save = "Save",
        },
    .roles =
        {
            .cashier = "Cashier",
            .senior = "Senior cashier",
            .manager = "Manager",
            .admin = "Admin",
        },
    .sales = {.title = "Sales"},
    .reports =
        {
            .today = "Today",
            .previousDay = "Previous day",
            .nextDay = "Next day",
            .sales = "Sales",
            .transactionCount = "Transactions: %1",
            .cash = "Cash",
            .card = "Card",
            .qris = "QRIS",
            .bestSellers = "Best sellers",
            .sold = "%1 sold",
            .transactions = "Transactions",
            .noSales = "No sales today yet.",
            .separator = " · ",
        },
};

} // namespace

// The only way to reach the texts from outside, as both constants are local to this source file.
// The caller gets a reference to a table that lives until the program ends, so it can be kept and
// must not be freed.
const StringTable<CatalogStrings> &catalogStrings()
{
    // The languages are told apart by position alone, Indonesian first and English second. Both
    // have the same type, so swapping them would still compile. As a static inside the function
    // the table is built on the first call, and C++ guarantees that this happens once even when
    // several threads make that call together.
    static const StringTable<CatalogStrings> table{indonesian, english};
    return table;
}

} // namespace kuvra
