#pragma once

#include <stdexcept>
#include <string>

namespace kuvra {

// Base of every typed failure. what() is "Name: message"; message() is the bare text that
// screens show and callers compare.
class KuvraError : public std::runtime_error {
public:
    KuvraError(std::string name, std::string message);
    KuvraError(std::string name, std::string message, std::string whatText);

    const std::string &name() const noexcept { return name_; }
    const std::string &message() const noexcept { return message_; }

private:
    std::string name_;
    std::string message_;
};

#define KUVRA_DECLARE_ERROR(Class)                                            \
    class Class : public KuvraError {                                         \
    public:                                                                   \
        explicit Class(std::string message) : KuvraError(#Class, std::move(message)) {} \
    };

// A missing field, or a field whose JSON kind is wrong. Ends a replication exchange.
KUVRA_DECLARE_ERROR(TypeError)
// Text or bytes that do not have the expected form. Recorded as a refusal where refusals are kept.
KUVRA_DECLARE_ERROR(FormatError)
// An operation asked for in a state that does not allow it.
KUVRA_DECLARE_ERROR(StateError)
// The AEAD tag did not verify: wrong key, nonce, associated data or damaged box.
KUVRA_DECLARE_ERROR(AuthenticationError)

KUVRA_DECLARE_ERROR(SessionRejected)
KUVRA_DECLARE_ERROR(CertificateRejected)
KUVRA_DECLARE_ERROR(BatchRejected)
KUVRA_DECLARE_ERROR(EnrolmentRejected)
KUVRA_DECLARE_ERROR(JoinRefused)

// A batch or snapshot that needs a newer app than this one. Prints as "AppTooOld: needs <minApp>".
class AppTooOld : public KuvraError {
public:
    explicit AppTooOld(std::string minApp) : KuvraError("AppTooOld", "needs " + minApp), minApp_(std::move(minApp)) {}

    const std::string &minApp() const noexcept { return minApp_; }

private:
    std::string minApp_;
};

// An invalid argument: names the argument and, where there is one, the offending value
// (as text, for diagnostics only).
class ArgumentError : public KuvraError {
public:
    explicit ArgumentError(std::string message, std::string argument = {},
                           std::string offendingValue = {});

    const std::string &argument() const noexcept { return argument_; }
    const std::string &offendingValue() const noexcept { return offendingValue_; }

private:
    std::string argument_;
    std::string offendingValue_;
};

// The one failure of a remote call or command. Prints as "CallFailed(code): message".
class CallFailed : public KuvraError {
public:
    CallFailed(std::string code, std::string message);

    const std::string &code() const noexcept { return code_; }

private:
    std::string code_;
};

} // namespace kuvra
