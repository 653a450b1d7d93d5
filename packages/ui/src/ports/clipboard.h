#pragma once

#include "core/providers/provider.h"

#include <QString>

namespace kuvra {

// Where "Copy" puts its text. Tests override clipboardProvider with one that records.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
};

// The desktop's clipboard unless overridden.
extern const Provider<Clipboard> clipboardProvider;

} // namespace kuvra
