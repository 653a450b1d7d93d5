/*
 * Defines the provider that gives the expense screens their backend.
 */
#include "expense_backend.h"

namespace kuvra::expense {

const Provider<ExpenseBackend> expenseBackendProvider = hostProvidedBackend<ExpenseBackend>(QStringLiteral("expenseBackendProvider"));

} // namespace kuvra::expense
