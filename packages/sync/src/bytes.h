#pragma once

#include <QByteArray>
#include <string_view>

// Text forms of byte strings. Every decoder is strict: a character outside the alphabet,
// bad padding or stray bits fail with FormatError rather than being skipped.
namespace kuvra::bytes {

QByteArray toBase64(const QByteArray &data);               // standard, padded
QByteArray toBase64Url(const QByteArray &data);            // URL alphabet, padded
QByteArray toBase64UrlUnpadded(const QByteArray &data);    // URL alphabet, no "="
QByteArray toHex(const QByteArray &data);                  // lower case

QByteArray fromBase64(std::string_view text);              // standard, padding required
QByteArray fromBase64Url(std::string_view text);           // URL alphabet, padding required
QByteArray fromBase64UrlUnpadded(std::string_view text);   // URL alphabet, no "=" allowed
QByteArray fromHex(std::string_view text);                 // either case, even length

std::string toStdString(const QByteArray &data);
// The padded base64url text of data, as JSON fields of the protocol carry byte strings.
std::string toBase64UrlText(const QByteArray &data);
QByteArray fromStdString(std::string_view text);

} // namespace kuvra::bytes
