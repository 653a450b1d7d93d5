#pragma once

#include "ui/ports/clipboard.h"

#include <QStringList>

namespace kuvra::testing {

// Keeps every text copied, in order.
class RecordingClipboard final : public Clipboard {
public:
    void setText(const QString &text) override { texts.append(text); }
    QStringList texts;
};

} // namespace kuvra::testing
