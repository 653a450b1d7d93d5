/*
 * Checks a money input that groups digits in threes with dots, refuses amounts over a limit and
 * reports what the user enters. The fixture puts one field in a shown, active window and collects
 * what its callback reports, in order. A table of edits then compares the text, the amount, the
 * reports and the caret after typing, pasting or deleting. The remaining cases cover a refused
 * edit, text set by the program and the state a field starts in.
 */
#include "support/screen_test_support.h"

#include "pos_fakes/till_test_shell.h"

#include "pos/presentation/widgets/rupiah_field.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <vector>
#include <QVBoxLayout>

#include <functional>

namespace kuvra::testing {
namespace {

constexpr Money kMax = 100'000'000'000;

class RupiahFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window has to be shown and active before a case runs, since keyboard focus and the
        // autofocus check depend on it.
        window = themedWindow(QSize(400, 200));
        auto *layout = new QVBoxLayout(window.get());
        field = new RupiahField({.label = "Saldo Awal *",
                                 .onChanged = [this](Money amount) { reported.append(amount); },
                                 .max = kMax,
                                 .note = "Hitung uang tunai di laci",
                                 .autofocus = true},
                                window.get());
        layout->addWidget(field);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

public:
    // Public, as are paste and type, because the lambdas in the table reach them through a
    // RupiahFields pointer. C++ does not let a derived test class use protected members through a
    // pointer to its base.
    QLineEdit *edit() const { return field->lineEdit(); }

    // As the user pastes text over what is selected.
    void paste(const QString &text, bool overEverything)
    {
        QApplication::clipboard()->setText(text);
        if (overEverything)
            edit()->selectAll();
        QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
    }

    // Types text key by key, outside ASCII as well.
    void type(const QString &text)
    {
        // QTest::keyClicks passes characters through Latin-1, which would lose digits such as the
        // Arabic-Indic ones, so the text of each key event is given directly.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

protected:
    std::unique_ptr<QWidget> window;
    // Owned by the window, which is its parent, so it must not be deleted here.
    RupiahField *field = nullptr;
    QList<Money> reported;
};

// Each case starts from a text the program set, caret at the end, then edits as the user does.
TEST_F(RupiahFields, TheInputRuleOnEveryEdit)
{
    struct Case {
        const char *name;
        QString start;
        std::function<void(RupiahFields *)> edit;
        QString shown;
        Money amount;
        QList<Money> reported;
    };
    // An empty text and "0" both mean the amount 0, so the shown text is what tells them apart.
    // Typing 150000 reports six amounts, one for each key, while a paste reports once. A refused
    // edit, or one that leaves the field as it was, reports nothing: the long run of nines does
    // not fit in 64 bits, so "5" stays.
    const Case cases[] = {
        {"typing past the largest amount", "100.000.000.000", [](RupiahFields *t) { QTest::keyClicks(t->edit(), "0"); },
         "100.000.000.000", 100'000'000'000, {}},
        {"typing one more digit within it", "10.000.000.000", [](RupiahFields *t) { QTest::keyClicks(t->edit(), "0"); },
         "100.000.000.000", 100'000'000'000, {100'000'000'000}},
        {"typing a lone 0", "", [](RupiahFields *t) { QTest::keyClicks(t->edit(), "0"); }, "0", 0, {0}},
        {"typing digits groups them", "", [](RupiahFields *t) { QTest::keyClicks(t->edit(), "150000"); }, "150.000",
         150000, {1, 15, 150, 1500, 15000, 150000}},
        {"pasting zeros", "", [](RupiahFields *t) { t->paste("000", false); }, "0", 0, {0}},
        {"deleting every digit", "12.500",
         [](RupiahFields *t) {
             t->edit()->selectAll();
             QTest::keyClick(t->edit(), Qt::Key_Backspace);
         },
         "", 0, {0}},
        {"pasting a written amount", "", [](RupiahFields *t) { t->paste("Rp 12.500,-", false); }, "12.500", 12500, {12500}},
        {"pasting letters over an amount", "12.500", [](RupiahFields *t) { t->paste("abc", true); }, "", 0, {0}},
        {"pasting letters into an empty field", "", [](RupiahFields *t) { t->paste("abc", false); }, "", 0, {}},
        {"Arabic-Indic digits are dropped", "12",
         [](RupiahFields *t) { t->type(QString::fromUtf8("\u0663\u0664")); }, "12", 12, {}},
        {"Arabic-Indic digits alone leave it empty", "",
         [](RupiahFields *t) { t->paste(QString::fromUtf8("\u0661\u0662\u0663"), false); }, "", 0, {}},
        {"digits beyond 64 bits", "5", [](RupiahFields *t) { t->paste("99999999999999999999999", false); }, "5", 5, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        field->setText(c.start);
        // The list is shared by all the cases, so it is emptied after the start text is set and
        // before the edit, leaving only this edit's reports.
        reported.clear();
        c.edit(this);
        EXPECT_EQ(field->text(), c.shown);
        EXPECT_EQ(field->amount(), c.amount);
        // Compared as vectors: Qt 6.4's QList comparison hands memcmp a null pointer when both are empty.
        EXPECT_EQ(std::vector(reported.begin(), reported.end()), std::vector(c.reported.begin(), c.reported.end()));
        // The dots count as characters, so for "12.500" the caret is expected at 6.
        EXPECT_EQ(edit()->cursorPosition(), c.shown.size()) << "the caret ends at the end";
    }
}

TEST_F(RupiahFields, ARefusedEditLeavesTheCaretWhereItWas)
{
    field->setText("100.000.000.000");
    // A 7 typed after the first three digits would make 1.007.000.000.000, which is above the
    // limit, so the text, the caret and the reports all stay as they were.
    edit()->setCursorPosition(3);
    QTest::keyClicks(edit(), "7");
    EXPECT_EQ(field->text(), "100.000.000.000");
    EXPECT_EQ(edit()->cursorPosition(), 3);
    EXPECT_TRUE(reported.isEmpty());

    // An accepted edit in the middle regroups the digits and puts the caret at the end.
    field->setText("1.500");
    // The 2 goes between the 1 and the dot, making the digits 12500. They are regrouped as
    // "12.500", which moves the caret from 1 to 6.
    edit()->setCursorPosition(1);
    QTest::keyClicks(edit(), "2");
    EXPECT_EQ(field->text(), "12.500");
    EXPECT_EQ(edit()->cursorPosition(), 6);
    EXPECT_EQ(reported, QList<Money>{12500});
}

TEST_F(RupiahFields, TextSetByTheProgramCallsNoOnChanged)
{
    field->setText("250000");
    EXPECT_EQ(field->text(), "250.000");
    EXPECT_EQ(field->amount(), 250000);
    // Emptying the field from the program is silent too, although a user who deletes the digits
    // gets a report of 0.
    field->setText("");
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(RupiahFields, StartsEmptyBelowOneAndGroupedAboveWithTheHintAndTheKeyboardFocus)
{
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(edit()->placeholderText(), "0");
    EXPECT_EQ(QApplication::focusWidget(), edit());
    EXPECT_EQ(textOf(field, "caption"), "Saldo Awal *");
    EXPECT_EQ(textOf(field, "note"), "Hitung uang tunai di laci");
    EXPECT_TRUE(edit()->alignment() & Qt::AlignRight);

    // Zero and negative starting amounts leave the field empty, so the placeholder shows instead
    // of a typed-looking 0.
    for (const Money initial : {Money(0), Money(-5)})
        EXPECT_EQ(RupiahField({.label = "x", .initialValue = initial, .max = kMax}).text(), "");
    RupiahField expected({.label = "x", .initialValue = 1'250'000, .max = kMax, .enabled = false});
    EXPECT_EQ(expected.text(), "1.250.000");
    EXPECT_FALSE(expected.lineEdit()->isEnabled());
    // No note was given, and textOf answers "(none)" for it, which differs from a note with empty
    // text.
    EXPECT_EQ(textOf(&expected, "note"), "(none)");
    TillTestShell::saveScreenshot(window.get(), "rupiah-field");
}

} // namespace
} // namespace kuvra::testing
