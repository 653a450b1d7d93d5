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
    ASSERT_NE(currentAppSnackBar(&window), nullptr);
    EXPECT_EQ(currentAppSnackBar(&window)->message(), catalogStrings().in(Language::english).approvalPending);
    setAppLanguage(before);
}

} // namespace
} // namespace kuvra
