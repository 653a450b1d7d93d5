/*
 * Builds the texts each failure carries: what() with the name in front, message() without it.
 */
#include "errors.h"

namespace kuvra {

// Copies rather than moves, because the third argument still reads both strings.
KuvraError::KuvraError(std::string name, std::string message)
    : KuvraError(name, message, name + ": " + message)
{
}

KuvraError::KuvraError(std::string name, std::string message, std::string whatText)
    : std::runtime_error(std::move(whatText)), name_(std::move(name)), message_(std::move(message))
{
}

ArgumentError::ArgumentError(std::string message, std::string argument, std::string offendingValue)
    : KuvraError("ArgumentError", std::move(message)),
      argument_(std::move(argument)),
      offendingValue_(std::move(offendingValue))
{
}

// Code "busy" with message "later" prints as "CallFailed(busy): later".
CallFailed::CallFailed(std::string code, std::string message)
    : KuvraError("CallFailed", message, "CallFailed(" + code + "): " + message),
      code_(std::move(code))
{
}

} // namespace kuvra
