/*
 * Clears secrets from memory with explicit_bzero, which the compiler may not optimise away as it
 * could a plain memset.
 */
#include "secret_bytes.h"

#include <string.h>

namespace kuvra::sigilbox {

void wipe(QByteArray &bytes)
{
    // A shared buffer is let go first, because data() on it would detach and hand back a fresh
    // copy.
    if (!bytes.isEmpty() && !bytes.isDetached())
        bytes = QByteArray();
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

void wipe(QString &text)
{
    if (!text.isEmpty() && !text.isDetached())
        text = QString();
    if (!text.isEmpty())
        explicit_bzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(std::string &text)
{
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
    text.clear();
}

} // namespace kuvra::sigilbox
