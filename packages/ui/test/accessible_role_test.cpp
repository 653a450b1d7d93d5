// What assistive technology (a screen reader, voice input, UI automation over AT-SPI) does to the
// shared controls goes through Qt's accessibility interfaces: these tests act through them alone.
#include "themed_host.h"

#include "ui/atoms/accessible_role.h"
#include "ui/atoms/app_chip.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_segmented.h"
#include "ui/molecules/app_toast.h"
#include "ui/organisms/app_card.h"


#include <QAccessible>
#include <QLineEdit>
#include <QTest>

namespace kuvra {
namespace {

// Qt keeps and owns the interface, so callers must not delete it.
QAccessibleInterface *faceOf(QWidget *w) { return QAccessible::queryAccessibleInterface(w); }

// Replaces everything from 0 to the length of the present value, as a tool that dictates a whole
// field would. A failed ASSERT returns from this helper only; the test that called it goes on.
void setThroughAccessibility(QWidget *editor, const QString &text)
{
    QAccessibleInterface *face = faceOf(editor);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->editableTextInterface(), nullptr);
    face->editableTextInterface()->replaceText(0, static_cast<int>(face->text(QAccessible::Value).size()), text);
}

void act(QWidget *w, const QString &action)
{
    QAccessibleInterface *face = faceOf(w);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->actionInterface(), nullptr);
    // Checked first because doAction returns nothing: a name the control does not offer could
    // otherwise pass unnoticed, and the message lists the names it does offer.
    ASSERT_TRUE(face->actionInterface()->actionNames().contains(action))
        << face->actionInterface()->actionNames().join(',').toStdString();
    face->actionInterface()->doAction(action);
}

class Accessibility : public testing::ThemedHost {};

TEST_P(Accessibility, ATextSetThroughTheInterfaceIsTheUsersEditButTheProgramsIsNot)
{
    QStringList changes;
    auto *field = new AppField(QStringLiteral("Nama"), {.onChanged = [&](const QString &t) { changes.append(t); }});
    showInHost(field, 300);
    // "Ani" set through the interface must be reported and "Budi" set by the program must not. The
    // typed "!" is then reported as "Budi!", which also shows that the silent change did reach the
    // field. A report for the program's change would make three entries instead of two.
    setThroughAccessibility(field->lineEdit(), QStringLiteral("Ani"));
    field->setText(QStringLiteral("Budi"));
    QTest::keyClicks(field->lineEdit(), QStringLiteral("!"));
    EXPECT_EQ(changes, (QStringList{"Ani", "Budi!"}));
    EXPECT_EQ(faceOf(field->lineEdit())->text(QAccessible::Name), "Nama");
}

// A choice the screen owns is selected by the screen when assistive technology presses or
// toggles it, as by a tap: never flipped behind the screen's back.
TEST_P(Accessibility, PressingOrTogglingAChoiceSelectsItThroughTheScreen)
{
    // Declared before it is assigned because the callback captures it by reference and uses it
    // once a segment is chosen, by which time it points to the control.
    AppSegmented *segments = nullptr;
    segments = new AppSegmented({QStringLiteral("%"), QStringLiteral("Rp")}, 0, [&](int i) { segments->setSelected(i); });
    showInHost(segments, 200);
    QAccessibleInterface *rp = faceOf(segments->segment(1));
    EXPECT_EQ(rp->role(), QAccessible::RadioButton);
    EXPECT_EQ(rp->text(QAccessible::Name), "Rp");
    for (const QString &action : {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        // Names the action in the message of any check that fails in this round, those inside act
        // included.
        SCOPED_TRACE(action.toStdString());
        // Back to the first segment, or the second action would find segment 1 already selected
        // and prove nothing.
        segments->setSelected(0);
        act(segments->segment(1), action);
        EXPECT_EQ(segments->selected(), 1);
        // Both segments are read through the interface, so a choice that checks the new one
        // without clearing the old one fails.
        EXPECT_FALSE(faceOf(segments->segment(0))->state().checked);
        EXPECT_TRUE(rp->state().checked);
    }
    // A screen that refuses the choice keeps it unchecked.
    auto *chip = new AppChip(QStringLiteral("Kartu"), false, [] {});
    showInHost(chip);
    // The chip's callback is empty, so nothing sets it checked; a toggle that flipped the button
    // by itself would show up in the two checks below.
    act(chip, QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(chip->isChecked());
    EXPECT_FALSE(faceOf(chip)->state().checked);
}

TEST_P(Accessibility, ACardOrRowRunsItsTapThroughThePressAction)
{
    int taps = 0;
    auto *label = new StyledText(QStringLiteral("Cuti tahunan"), [](const AppTheme &t) { return t.textTheme.bodyMedium; });
    auto *card = new AppCard(label, [&] { ++taps; });
    showInHost(card, 300);
    QAccessibleInterface *face = faceOf(card);
    EXPECT_EQ(face->role(), QAccessible::Button);
    // No accessible name is set on the card, so the text has to come from the label inside it.
    EXPECT_EQ(face->text(QAccessible::Name), "Cuti tahunan") << "unnamed, it reads as what it shows";
    act(card, QAccessibleActionInterface::pressAction());
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Return);
    // One tap from the press action and one from the Return key.
    EXPECT_EQ(taps, 2);
    // The label keeps its own role inside the card, so it does not read as a second button.
    EXPECT_EQ(faceOf(label)->role(), QAccessible::StaticText);
}

TEST_P(Accessibility, AToastIsAnAlertNamedByItsMessage)
{
    showAppToast(host.get(), QStringLiteral("Tersimpan"), AppAlertTone::success);
    // An ASSERT, since the lines below would use a null pointer if no toast were up.
    ASSERT_NE(currentAppToast(), nullptr);
    QAccessibleInterface *face = faceOf(currentAppToast());
    EXPECT_EQ(face->role(), QAccessible::AlertMessage);
    EXPECT_EQ(face->text(QAccessible::Name), "Tersimpan");
}

// Runs each test above once, in the light theme only.
INSTANTIATE_TEST_SUITE_P(Themes, Accessibility, ::testing::Values(Brightness::light), testing::brightnessName);

} // namespace
} // namespace kuvra
