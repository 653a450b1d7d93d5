/*
 * Switches the toolkit's translation with translateToolkit and checks the result both on a real
 * dialog button and by direct lookups in Qt's translation contexts, once per language.
 */
#include "core/i18n/toolkit_texts.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

// The toolkit ships no Indonesian: its buttons, menus and file dialog speak the app's own.
TEST(ToolkitTexts, TheToolkitsOwnTextsFollowTheAppsLanguage)
{
    struct Case {
        Language language;
        const char *cancel;
        const char *copy;
        const char *fileName;
    };
    for (const Case &c : {Case{Language::indonesian, "Batal", "&Salin", "&Nama berkas:"},
                          Case{Language::english, "Cancel", "&Copy", "File &name:"}}) {
        SCOPED_TRACE(c.cancel);
        translateToolkit(c.language);
        // Made after the switch, so its Cancel button takes its text from the language now in
        // force.
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), c.cancel);
        EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), c.copy);
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), c.fileName);
        // A text without a translation must come back unchanged.
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "no such text"), "no such text");
    }
}

} // namespace
} // namespace kuvra
