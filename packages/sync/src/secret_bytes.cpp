/*
 * Copies key bytes between Qt and Botan buffers, lends them without a copy, and overwrites
 * unshared buffers before emptying them.
 */
#include "secret_bytes.h"

#include <string.h>

namespace kuvra {

SecretBytes secretBytes(const QByteArray &bytes)
{
    return SecretBytes(bytes.cbegin(), bytes.cend());
}

QByteArray toByteArray(const SecretBytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray borrow(const SecretBytes &bytes)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty() && !bytes.isDetached())
        bytes = QByteArray();
    // explicit_bzero is not optimised away, although the buffer is dropped right after.
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

void wipe(QString &text)
{
    if (!text.isEmpty() && !text.isDetached())
        text = QString();
    // size() counts two-byte UTF-16 units: 5 units clear 10 bytes.
    if (!text.isEmpty())
        explicit_bzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(std::string &text)
{
    // A std::string never shares its buffer, so no holder check is needed.
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
    text.clear();
}

} // namespace kuvra
