#pragma once

#include "errors.h"

#include <QByteArray>
#include <QString>

namespace kuvra {

// A code that is not a join code. For a character outside the alphabet, character() names it.
class JoinCodeFormatException : public FormatError {
public:
    explicit JoinCodeFormatException(std::string message, QString character = {})
        : FormatError(std::move(message)), character_(std::move(character)) {}

    const QString &character() const { return character_; }

private:
    QString character_;
};

// The short code a person types to join: eight symbols of an alphabet without 0, 1, I and O,
// so that nothing read off a screen is ambiguous.
class JoinCode {
public:
    static constexpr qsizetype length = 8;
    static const QString alphabet;

    // Upper-cases the text and skips "-" and white space; JoinCodeFormatException otherwise.
    static JoinCode parse(const QString &text);

    // The eight symbols, upper case, without separators.
    const QString &text() const { return text_; }
    // "ABCD-EFGH".
    QString toString() const;
    // The first three symbols: all the relay learns of the code.
    QString name() const;
    // Where the device and the Head meet at the relay: lower-case hex of a hash of the name.
    QString joinPoint() const;
    // The password scalar, below the P-256 order, as 32 big-endian bytes.
    QByteArray w() const;

    bool operator==(const JoinCode &) const = default;

private:
    explicit JoinCode(QString text) : text_(std::move(text)) {}

    QString text_;
};

} // namespace kuvra
