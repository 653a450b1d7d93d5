#pragma once

#include <botan/secmem.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

namespace kuvra {

// Key material kept for a while (the company secret, a session's keys): Botan's secure vector
// overwrites its memory when it is released, which QByteArray and std::string do not.
using SecretBytes = Botan::secure_vector<std::uint8_t>;

SecretBytes secretBytes(const QByteArray &bytes);
// A copy, for a caller that stores or sends the bytes.
QByteArray toByteArray(const SecretBytes &bytes);
// The bytes seen as a QByteArray without copying them, for the span of one call that does not
// keep its argument. The view must not outlive bytes.
QByteArray borrow(const SecretBytes &bytes);

// Overwrites the buffer in place when this is its only holder. A buffer still shared with
// another copy is left alone: writing to it would only make a fresh copy and wipe that.
void wipe(QByteArray &bytes);
void wipe(QString &text);
void wipe(std::string &text);

} // namespace kuvra
