/*
 * Checks the captioned input in its one-line and its multi-line form. The options decide which
 * editor exists: with three lines there is a text edit and lineEdit() is null, while text(),
 * setText() and setLabel() work on the field as a whole. An error text shows in several places at
 * once, namely the caption's colour, the editor's outline and a message that is hidden until then.
 */
#include "themed_host.h"

#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace kuvra {
namespace {

class AppFields : public testing::ThemedHost {};

TEST_P(AppFields, CaptionSixPixelsAboveTheFieldTurningToErrorWithTheErrorText)
{
    AppField::Options options;
    options.hint = QStringLiteral("0");
    auto *field = new AppField(QStringLiteral("Amount"), options);
    showInHost(field, 300);
    auto *caption = field->findChild<QWidget *>(QStringLiteral("caption"));
    QLineEdit *edit = field->lineEdit();
    ASSERT_TRUE(caption && edit);
    EXPECT_EQ(edit->y(), caption->height() + 6);
    // 12.5 * 16 / 12 is about 16.67 and rounds up to 17, so the editor starts at 17 + 6 = 23.
    EXPECT_EQ(caption->height(), qCeil(12.5 * 16 / 12));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("0"));
    EXPECT_EQ(edit->accessibleName(), QStringLiteral("Amount"));
    EXPECT_LE(testing::nearestTo(testing::grabOf(caption), caption->rect(), theme.scheme.onSurface), 24);
    // isVisibleTo() asks whether the message would show if the field did, so the answer does not
    // hang on the window's own state.
    EXPECT_FALSE(field->findChild<QWidget *>(QStringLiteral("error"))->isVisibleTo(field));

    field->setErrorText(QStringLiteral("Enter an amount"));
    field->resize(300, field->heightForWidth(300)); // as its layout would give it room for the error
    QApplication::processEvents();
    const QImage image = testing::grabOf(caption);
    EXPECT_LE(testing::nearestTo(image, caption->rect(), theme.scheme.error), 24);
    // The lower bound proves that the old colour has gone, which closeness to the error colour
    // alone would not show.
    EXPECT_GT(testing::nearestTo(image, caption->rect(), theme.scheme.onSurface), 60);
    EXPECT_TRUE(edit->property("error").toBool());
    auto *error = field->findChild<QWidget *>(QStringLiteral("error"));
    EXPECT_TRUE(error->isVisibleTo(field));
    EXPECT_EQ(error->accessibleName(), QStringLiteral("Enter an amount"));
    const QImage outline = testing::grabOf(edit);
    EXPECT_LE(testing::colorDistance(outline.pixelColor(0, outline.height() / 2), theme.components.field.error.color), 3);
}

TEST_P(AppFields, ReportsChangesAndSubmitsAndHidesSecrets)
{
    QStringList changed, submitted;
    AppField::Options options;
    options.obscureText = true;
    options.onChanged = [&](const QString &t) { changed.append(t); };
    options.onSubmitted = [&](const QString &t) { submitted.append(t); };
    auto *field = new AppField(QStringLiteral("PIN"), options);
    showInHost(field);
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("12"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // Each keystroke reports the whole text so far and not the typed character. Return adds no
    // change of its own, it only submits.
    EXPECT_EQ(changed, (QStringList{QStringLiteral("1"), QStringLiteral("12")}));
    EXPECT_EQ(submitted, QStringList{QStringLiteral("12")});
    // Only the display is masked: the callbacks and text() give the real characters.
    EXPECT_EQ(field->text(), QStringLiteral("12"));

    AppField::Options multiLine;
    multiLine.enabled = false;
    multiLine.maxLines = 3;
    auto *notes = new AppField(QStringLiteral("Notes"), multiLine);
    showInHost(notes);
    ASSERT_NE(notes->textEdit(), nullptr);
    EXPECT_EQ(notes->lineEdit(), nullptr);
    EXPECT_FALSE(notes->textEdit()->isEnabled());
    // Room for three lines of at least 20 pixels each.
    EXPECT_GE(notes->textEdit()->height(), 3 * 20);

    notes->setText(QStringLiteral("kept"));
    // A new label has to reach the caption and the editor's accessible name too, and must leave
    // the text already entered alone.
    notes->setLabel(QStringLiteral("Reason"));
    EXPECT_EQ(notes->label(), QStringLiteral("Reason"));
    EXPECT_EQ(notes->findChild<StyledText *>(QStringLiteral("caption"))->text(), QStringLiteral("Reason"));
    EXPECT_EQ(notes->textEdit()->accessibleName(), QStringLiteral("Reason"));
    EXPECT_EQ(notes->text(), QStringLiteral("kept"));
}

KUVRA_BOTH_THEMES(AppFields);

} // namespace
} // namespace kuvra
