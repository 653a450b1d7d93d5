#pragma once

#include "core/section/section_backend.h"

namespace kuvra::expense {

// The expense screens' way to the Head: calls, signed commands and the notices of the topic
// "expense". The workspace overrides expenseBackendProvider in the section page's scope.
class ExpenseBackend : public SectionBackend {
public:
    static constexpr const char *topic = "expense";
};

// Fails at every read with StateError "The host must override expenseBackendProvider" until overridden.
extern const Provider<ExpenseBackend> expenseBackendProvider;

} // namespace kuvra::expense
