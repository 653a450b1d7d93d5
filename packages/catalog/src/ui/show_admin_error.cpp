/*
 * Turns the exception of a failed catalog write into text for the user and puts that text in a
 * snack bar.
 */
#include "show_admin_error.h"

#include "catalog_strings.h"

#include "catalog/ports/catalog_repository.h"
#include "ui/molecules/app_snack_bar.h"

namespace kuvra {

QString adminErrorText(std::exception_ptr error)
{
    // No error gives an empty text; rethrowing a null pointer would be undefined.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const ApprovalPending &) {
        return catalogStrings().current().approvalPending;
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void showAdminError(QWidget *context, std::exception_ptr error) { showAppSnackBar(context, adminErrorText(error)); }

} // namespace kuvra
