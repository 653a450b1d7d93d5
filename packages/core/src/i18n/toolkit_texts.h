#pragma once

#include "core/i18n/language.h"

#include <QTranslator>

namespace kuvra {

// The toolkit's own texts that the app shows (standard buttons, a text field's context menu, the
// file dialog) in Indonesian, for the toolkit ships no Indonesian of its own. A text it does not
// know stays as the toolkit wrote it.
class ToolkitTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
};

// Makes the toolkit's own texts follow language: its translation where one is installed (the
// system's "qtbase" files), else ToolkitTexts for Indonesian. Once a QCoreApplication exists;
// calling it again with another language replaces the earlier choice.
void translateToolkit(Language language);

} // namespace kuvra
