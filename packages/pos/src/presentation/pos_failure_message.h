#pragma once

#include <QString>

#include <exception>

namespace kuvra {

// The one text a screen shows for a failure of a sales operation, in the language in force: a
// text of its own for a wrong or locked PIN, a declined sign-in, a full terminal, a forbidden
// force-close and short stock; the generic "try again" text for everything else (a missing
// record, a shift open elsewhere, a database error, anything thrown). Never throws.
QString posFailureMessage(std::exception_ptr error) noexcept;
QString posFailureMessage(const std::exception &error) noexcept;

} // namespace kuvra
