#pragma once

#include "sync/errors.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace kuvra {

// The closed family of sales failures, raised by the store and the session. Screens turn each
// into one text (posFailureMessage); anything else gets the generic text.
class PosFailure : public KuvraError {
protected:
    PosFailure(std::string name, std::string message) : KuvraError(std::move(name), std::move(message)) {}
};

// A record the operation needs is missing: missing() (what() is the standard text) is "cashier", "terminal", "shift" or
// "product".
class PosNotFound final : public PosFailure {
public:
    explicit PosNotFound(QString missing);
    const QString &missing() const noexcept { return missing_; }

private:
    QString missing_;
};

// A wrong PIN, a PIN that names no single cashier of the terminal, or a cashier not on it.
class InvalidPin final : public PosFailure {
public:
    InvalidPin();
};

// Too many wrong PINs: the cashier's PIN works again at until.
class PinLocked final : public PosFailure {
public:
    explicit PinLocked(QDateTime until);
    const QDateTime &until() const noexcept { return until_; }

private:
    QDateTime until_;
};

// A force-close of another cashier's shift by someone who is neither manager nor admin.
class PosForbidden final : public PosFailure {
public:
    PosForbidden();
};

// The terminal already has as many open shifts as it allows.
class TerminalFull final : public PosFailure {
public:
    TerminalFull();
};

// The cashier already has an open shift.
class ShiftOpenElsewhere final : public PosFailure {
public:
    ShiftOpenElsewhere();
};

// A sale asks for more units of a product than the branch holds. (name() is the failure's own
// name, as for every typed error; the product's is productName().)
class InsufficientStock final : public PosFailure {
public:
    InsufficientStock(QString productName, std::int64_t available, std::int64_t requested);
    const QString &productName() const noexcept { return productName_; }
    std::int64_t available() const noexcept { return available_; }
    std::int64_t requested() const noexcept { return requested_; }

private:
    QString productName_;
    std::int64_t available_;
    std::int64_t requested_;
};

// The sign-in gate did not answer yes after a correct PIN.
class SignInDeclined final : public PosFailure {
public:
    SignInDeclined();
};

} // namespace kuvra
