/*
 * Describes the expense section, which is open to everyone. Its page takes its backend and its
 * receipt picker from providers, and the section fills both in for the given link: requests go
 * through ViaHead and receipts come from pickReceipt.
 */
#include "person/receipt.h"
#include "kuvra_people/ui/section_scope.h"
#include "person/sections.h"
#include "person/via_head.h"

#include "core/providers/provider_container.h"
#include "expense/expense_backend.h"
#include "expense/expense_page.h"
#include "expense/receipt_picker.h"
#include "expense_strings.h"

namespace kuvra {

KuvraSection expenseSection()
{
    return KuvraSection{
        .id = QStringLiteral("expense"),
        .label = expenseStrings().current().claims,
        .icon = sectionIcons::longReceipt,
        .visibleTo = everyone,
        .page = [](std::shared_ptr<ShellLink> link, const DeviceCertificate &certificate) -> QWidget * {
            // Worked out from the certificate when the page is made and then fixed for that page.
            // The section is shown either way; the flag is just handed to the backend.
            const bool manage = managesCompany(certificate);
            return new SectionScope(
                [link, manage](ProviderContainer &scope) {
                    scope.overrideWithValue<expense::ExpenseBackend>(
                        expense::expenseBackendProvider, std::make_shared<ViaHead<expense::ExpenseBackend>>(link, manage));
                    scope.overrideWithValue(expense::receiptPickerProvider,
                                            std::make_shared<expense::ReceiptPicker>(pickReceipt));
                },
                [](ProviderContainer &) { return new expense::ExpensePage; });
        },
        .badge = {},
        .service = QStringLiteral("expense"),
    };
}

} // namespace kuvra
