/*
 * Carries a key failure as a message and one of three kinds. Callers make one through the named
 * functions, and handlers read the kind itself or its text code.
 */
#pragma once

#include "sync/errors.h"

#include <QString>

namespace kuvra::sigilbox {

// The key plug-in's one failure. Its kind becomes the error answer's code.
class KeyError : public KuvraError {
public:
    enum class Kind { Cancelled, Unavailable, Failed };

    static KeyError cancelled(const QString &message) { return KeyError(Kind::Cancelled, message); }
    static KeyError unavailable(const QString &message) { return KeyError(Kind::Unavailable, message); }
    static KeyError failed(const QString &message) { return KeyError(Kind::Failed, message); }

    Kind kind() const noexcept { return kind_; }
    QString code() const;
    QString text() const { return QString::fromStdString(message()); }

private:
    // Private, so code outside the class must pick a kind by naming one of the functions above.
    KeyError(Kind kind, const QString &message);

    Kind kind_;
};

} // namespace kuvra::sigilbox
