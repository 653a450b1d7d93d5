/*
 * Checks what the user reads when the catalog fails, and the wording of the catalog's texts in
 * both languages. The error cases run through adminErrorText() under a given app language, and one
 * goes on to a real window to see the snack bar. The app language is global state, so that test
 * remembers it and sets it back at the end.
 */
#include "catalog/ports/catalog_repository.h"
#include "catalog/ui/show_admin_error.h"

#include "catalog_strings.h"

#include "core/i18n/language.h"
#include "core/providers/provider_container.h"
#include "ui/molecules/app_snack_bar.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace kuvra {
namespace {

// A fresh container has no override, so the read itself must throw; reaching the line after it is
// the failure.
TEST(CatalogPort, FailsUntilTheHostOverridesIt)
{
    auto container = ProviderContainer::create();
    try {
        container->read(catalogRepositoryProvider);
        ADD_FAILURE() << "read";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), "The host must override catalogRepositoryProvider");
    }
}

TEST(CatalogPort, FailuresPrintAsTheirName)
{
    // what() returns a C string, so the contents are compared and not the pointers.
    EXPECT_STREQ(ApprovalPending("req-1").what(), "ApprovalPending(req-1)");
    EXPECT_STREQ(CatalogAlreadyImported().what(), "CatalogAlreadyImported");
}

TEST(AdminError, OneMessagePerFailureInEitherLanguage)
{
    struct Case {
        Language language;
        std::exception_ptr error;
        QString text;
    };
    // Only the approval text is translated. The other errors keep their own text form whatever the
    // language, as the refusal under Indonesian shows.
    const Case cases[] = {
        {Language::english, std::make_exception_ptr(ApprovalPending("req-1")),
         "Sent for approval. The change takes effect once it's approved."},
        {Language::indonesian, std::make_exception_ptr(ApprovalPending("req-1")),
         "Dikirim untuk persetujuan. Perubahan berlaku setelah disetujui."},
        {Language::indonesian, std::make_exception_ptr(CallFailed("forbidden", "Owners only")),
         "CallFailed(forbidden): Owners only"},
        {Language::english, std::make_exception_ptr(CatalogAlreadyImported()), "CatalogAlreadyImported"},
        {Language::english, std::make_exception_ptr(ArgumentError("A PIN is 4 to 8 digits")),
         "ArgumentError: A PIN is 4 to 8 digits"},
    };
    const Language before = appLanguage();
    for (const Case &c : cases) {
        setAppLanguage(c.language);
        EXPECT_EQ(adminErrorText(c.error), c.text);
    }

    setAppLanguage(Language::english);
    QWidget window;
    window.resize(600, 400);
    window.show();
    showAdminError(&window, std::make_exception_ptr(ApprovalPending("req-1")));
    // An assertion that ends the test, because the next line dereferences the pointer.
    ASSERT_NE(currentAppSnackBar(&window), nullptr);
    EXPECT_EQ(currentAppSnackBar(&window)->message(), catalogStrings().in(Language::english).approvalPending);
    setAppLanguage(before);
}

// The texts that take values put them where each language wants them.
TEST(CatalogStrings, ValuesGoWhereEachLanguagePutsThem)
{
    // Both tables are read directly, so this test neither depends on the app language nor changes
    // it.
    const CatalogStrings &id = catalogStrings().in(Language::indonesian);
    const CatalogStrings &en = catalogStrings().in(Language::english);
    // Values are passed in the same order for both languages: the count first and then the branch
    // here, but the branch first for stock.current. A translation may move the places within its
    // sentence, not the order of the calls.
    EXPECT_EQ(en.importCatalog.confirmProducts.arg(3).arg("Bogor"),
              "Products going into the catalog: 3, with their opening stock at the Bogor branch. You can import "
              "only once, into an empty catalog.");
    EXPECT_EQ(id.importCatalog.confirmProducts.arg(3).arg("Bogor"),
              "3 produk akan masuk katalog, dengan stok awalnya di cabang Bogor. Impor hanya sekali, untuk katalog "
              "yang masih kosong.");
    EXPECT_EQ(en.importCatalog.imported.arg(12), "Products imported: 12.");
    EXPECT_EQ(id.importCatalog.imported.arg(12), "12 produk diimpor.");
    // A negative stock must keep its sign in the text.
    EXPECT_EQ(en.stock.current.arg("Bogor").arg(-3), "Current stock at Bogor: -3");
    EXPECT_EQ(id.stock.current.arg("Bogor").arg(-3), "Stok di Bogor sekarang: -3");
    EXPECT_EQ(en.reports.transactionCount.arg(7), "Transactions: 7");
    EXPECT_EQ(id.reports.transactionCount.arg(7), "7 transaksi");
    EXPECT_EQ(en.products.stock.arg(4), "Stock: 4");
    EXPECT_EQ(id.products.stock.arg(4), "Stok 4");
    EXPECT_EQ(en.unreachable.toString(), QStringLiteral("Can't reach the head. Trying again\u2026"));
    EXPECT_EQ(QString(en.reports.separator), QStringLiteral(" \u00B7 "));
}

} // namespace
} // namespace kuvra
