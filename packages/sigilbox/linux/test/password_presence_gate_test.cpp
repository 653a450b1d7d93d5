/*
 * Drives the password gate through its real prompt with a fake password check behind it. Each test
 * starts a confirm coroutine, waits for the window to show, types and clicks like a user, and then
 * spins the event loop until the outcome arrives. The fixture holds the fake, the gate, the
 * outcome and the running task, and finds widgets by object name. Tests that change the
 * application's locale or looks put those settings back at their end.
 */
#include "sigilbox_plugin/password_presence_gate.h"
#include "sigilbox_plugin/presence_prompt.h"

#include "support/run_task.h"
#include "support/screen_test_support.h"
#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "theme/material/brand.h"
#include "theme/material/palette.h"
#include "theme/material/style_sheet.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace beside
// QString. Failed comparisons then print the quoted text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

#include <atomic>
#include <mutex>

namespace kuvra::sigilbox {
namespace {

using testing::spinUntil;
using K = PresenceOutcome::Kind;

// Accepts one password; records what it was given and on which thread.
class FakePasswordCheck final : public PasswordCheck {
public:
    bool available() const override { return availableFlag; }
    PresenceOutcome check(const QByteArray &password) const override
    {
        std::lock_guard lock(mutex);
        tried.push_back(password);
        // Once set, the flag stays set, so a single check on the main thread is enough to show up
        // at the end of a test.
        onMainThread = onMainThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        if (failure)
            return *failure;
        return password == "correct horse" ? PresenceOutcome{K::Approved, {}}
                                           : PresenceOutcome{K::AuthFailed, "Authentication failure"};
    }

    bool availableFlag = true;
    // When set, it is returned for any password, the right one included; the attempt is still
    // recorded.
    std::optional<PresenceOutcome> failure;
    mutable std::mutex mutex;
    mutable std::vector<QByteArray> tried;
    mutable bool onMainThread = false;
};

class PasswordPresenceGateTest : public ::testing::Test {
protected:
    // Only a visible prompt counts, so one that is closed but not yet deleted is passed over.
    // Returns null when none is showing.
    PresencePrompt *prompt()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<PresencePrompt *>(widget); found && found->isVisible())
                return found;
        return nullptr;
    }

    // Starts a check and waits for its prompt.
    void start(const QString &reason)
    {
        // The lambda captures nothing and takes all it needs as parameters. A coroutine keeps its
        // parameters in its own frame, while captures would die with this temporary lambda at the
        // end of the statement. The gate and outcome are references to fixture members.
        running = std::make_unique<QCoro::Task<void>>(
            [](PasswordPresenceGate &g, QString r, std::optional<PresenceOutcome> &out) -> QCoro::Task<void> {
                auto confirming = g.confirm(std::move(r));
                out = co_await std::move(confirming);
            }(gate, reason, outcome));
        ASSERT_TRUE(spinUntil([&] { return prompt() != nullptr; }));
    }

    // Needs a visible prompt, with its field empty and enabled: the keys are added to whatever the
    // field holds. Returns after the click without waiting for the check's result.
    void submit(const QString &password)
    {
        auto *field = prompt()->findChild<QLineEdit *>(QStringLiteral("presencePassword"));
        QTest::keyClicks(field, password);
        auto *buttons = prompt()->findChild<QDialogButtonBox *>(QStringLiteral("presenceButtons"));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    // Declared before the gate, which is built from it; members are initialised in this order.
    std::shared_ptr<FakePasswordCheck> check = std::make_shared<FakePasswordCheck>();
    PasswordPresenceGate gate{check};
    std::optional<PresenceOutcome> outcome;
    std::unique_ptr<QCoro::Task<void>> running;
};

// Follows one approval from start to end: the reason is shown as given, the typed password reaches
// the check exactly once and away from the main thread, and the window is deleted afterwards. The
// QPointer turns null on that deletion.
TEST_F(PasswordPresenceGateTest, TheRightPasswordApprovesAndIsCheckedOffTheMainThread)
{
    start(QStringLiteral("Approve leave for Ana"));
    EXPECT_EQ(prompt()->findChild<QLabel *>(QStringLiteral("presenceReason"))->text(),
              QStringLiteral("Approve leave for Ana"));
    QPointer<PresencePrompt> shown = prompt();
    submit(QStringLiteral("correct horse"));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, K::Approved);
    EXPECT_EQ(check->tried, std::vector<QByteArray>{"correct horse"});
    EXPECT_FALSE(check->onMainThread);
    EXPECT_TRUE(spinUntil([&] { return shown.isNull(); })) << "the prompt stays open";
}

// Makes two requests. In the first, one wrong password shows the failure and empties the field,
// and the right one then approves. In the second, three wrong passwords end the request as
// AuthFailed, with three recorded attempts and no fourth.
TEST_F(PasswordPresenceGateTest, AWrongPasswordMayBeTriedAgainThreeTimesInAll)
{
    start(QString());
    submit(QStringLiteral("wrong"));
    ASSERT_TRUE(spinUntil([&] {
        return prompt() && prompt()->findChild<QLabel *>(QStringLiteral("presenceFailure"))->isVisible();
    }));
    EXPECT_TRUE(prompt()->findChild<QLineEdit *>(QStringLiteral("presencePassword"))->text().isEmpty());
    submit(QStringLiteral("correct horse"));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, K::Approved);

    outcome.reset();
    // Forgets the two attempts of the first request, so that the count of 3 below belongs to the
    // second alone.
    check->tried.clear();
    start(QString());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(spinUntil([&] {
            auto *field = prompt() ? prompt()->findChild<QLineEdit *>(QStringLiteral("presencePassword")) : nullptr;
            return field && field->isEnabled();
        }));
        submit(QStringLiteral("wrong"));
        // Waits for this attempt to reach the check: one entry after the first pass, three after
        // the last. Otherwise the next pass could find the field still enabled from before and
        // type too early.
        spinUntil([&] { return check->tried.size() == static_cast<std::size_t>(i + 1); });
    }
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, K::AuthFailed);
    EXPECT_EQ(check->tried.size(), 3u);
}

// The prompt speaks the app's language, which the app sets as the default locale.
TEST_F(PasswordPresenceGateTest, ThePromptAndItsFailureSpeakTheDefaultLocalesLanguage)
{
    struct Case {
        QLocale locale;
        const char *title;
        const char *field;
        const char *failure;
        const char *cancel;
    };
    // A default-constructed QLocale is the current default, kept here to be restored at the end.
    const QLocale before;
    for (const Case &c : {Case{QLocale(QLocale::Indonesian, QLocale::Indonesia), "Pastikan ini Anda", "Kata sandi",
                               "Kata sandi itu salah. Coba lagi.", "Batal"},
                          Case{QLocale(QLocale::English, QLocale::UnitedStates), "Confirm it is you", "Password",
                               "That password is not right. Try again.", "Cancel"}}) {
        SCOPED_TRACE(c.title);
        // Set before start, so the prompt is created under the language being tested.
        QLocale::setDefault(c.locale);
        outcome.reset();
        start(QString());
        EXPECT_EQ(prompt()->windowTitle(), c.title);
        EXPECT_EQ(prompt()->findChild<QLineEdit *>(QStringLiteral("presencePassword"))->accessibleName(), c.field);
        auto *buttons = prompt()->findChild<QDialogButtonBox *>(QStringLiteral("presenceButtons"));
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), c.cancel);
        submit(QStringLiteral("wrong"));
        ASSERT_TRUE(spinUntil([&] {
            return prompt() && prompt()->findChild<QLabel *>(QStringLiteral("presenceFailure"))->isVisible();
        }));
        EXPECT_EQ(prompt()->findChild<QLabel *>(QStringLiteral("presenceFailure"))->text(), c.failure);
        // The buttons found before the wrong password are still valid, as submitting keeps the
        // same window open. Cancelling ends this request before the next case starts its own.
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    }
    QLocale::setDefault(before);
}

// After a wrong password, as the app's style sheet draws it in either theme and language: every
// line and both buttons whole, Cancel outlined beside the one filled OK, and words without icons.
TEST_F(PasswordPresenceGateTest, AfterAWrongPasswordEveryLineAndButtonIsWholeAndCancelIsOutlined)
{
    registerAppFonts();
    // Installed only when missing; QApplication takes ownership of the style.
    if (!qobject_cast<AppStyle *>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    const QLocale before;
    const QPalette palette = QApplication::palette();
    struct Case {
        const char *name;
        QLocale locale;
        bool dark;
    };
    for (const Case &c : {Case{"Indonesian, light", QLocale(QLocale::Indonesian, QLocale::Indonesia), false},
                          Case{"Indonesian, dark", QLocale(QLocale::Indonesian, QLocale::Indonesia), true},
                          Case{"English, light", QLocale(QLocale::English, QLocale::UnitedStates), false},
                          Case{"English, dark", QLocale(QLocale::English, QLocale::UnitedStates), true}}) {
        SCOPED_TRACE(c.name);
        const AppTheme theme = c.dark ? BrandThemeMaterialX::dark() : BrandThemeMaterialX::light();
        QApplication::setPalette(paletteFor(theme));
        qApp->setStyleSheet(styleSheetFor(theme));
        QLocale::setDefault(c.locale);
        outcome.reset();
        start(QStringLiteral("Setujui cuti Dodi Pratama untuk 18–28 Desember 2026 (8 hari kerja)"));
        submit(QStringLiteral("wrong"));
        ASSERT_TRUE(spinUntil([&] {
            return prompt() && prompt()->findChild<QLabel *>(QStringLiteral("presenceFailure"))->isVisible();
        }));
        // Gives the event loop 50 ms to lay out and paint the failure line before the window is
        // measured and pictured.
        QTest::qWait(50);
        PresencePrompt *shown = prompt();
        EXPECT_EQ(testing::windowFaults(shown, QString::fromLatin1(c.name)), QStringList());
        EXPECT_LE(shown->height(), testing::kSmallestWindow.height());

        auto *ok = shown->findChild<QPushButton *>(QStringLiteral("presenceConfirm"));
        auto *cancel = shown->findChild<QPushButton *>(QStringLiteral("presenceCancel"));
        ASSERT_TRUE(ok && cancel);
        EXPECT_TRUE(ok->icon().isNull());
        EXPECT_TRUE(cancel->icon().isNull());
        const QImage picture = shown->grab().toImage();
        // Samples a button 8 pixels from its left edge at half height, so a button 40 high is read
        // at (8, 20), mapped to the window. The point has to miss both the outline and the words,
        // or an unfilled Cancel would not match the background. Positions are used directly as
        // image pixels, which fits a device pixel ratio of 1.
        const auto fill = [&](QPushButton *button) {
            return picture.pixelColor(button->mapTo(shown, QPoint(8, button->height() / 2)));
        };
        const QColor background = picture.pixelColor(2, 2);
        EXPECT_NE(fill(ok), background) << "OK is filled";
        EXPECT_EQ(fill(cancel), background) << "Cancel is outlined, not filled";
        EXPECT_EQ(cancel->height(), ok->height()) << "Cancel stands as tall as OK beside it";

        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    }
    // Style sheet, palette and locale belong to the whole application and would carry over into
    // later tests.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(palette);
    QLocale::setDefault(before);
}

// Neither ending allows another try. Cancel gives Cancelled without the check ever seeing a
// password, and a check that answers Error ends the request after one submission, with its
// description passed on unchanged.
TEST_F(PasswordPresenceGateTest, CancellingOrABrokenCheckEndsTheRequest)
{
    start(QStringLiteral("Sign"));
    auto *buttons = prompt()->findChild<QDialogButtonBox *>(QStringLiteral("presenceButtons"));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, K::Cancelled);
    EXPECT_TRUE(check->tried.empty());

    outcome.reset();
    check->failure = PresenceOutcome{K::Error, "Module is unknown"};
    start(QStringLiteral("Sign"));
    submit(QStringLiteral("anything"));
    ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->kind, K::Error);
    EXPECT_EQ(outcome->description, QStringLiteral("Module is unknown"));
}

// The gate is only as available as its check. Asked anyway, confirm has to finish by itself with
// an Error, as no user input comes here to end it.
TEST_F(PasswordPresenceGateTest, WithoutAPasswordCheckNoPromptIsShown)
{
    check->availableFlag = false;
    EXPECT_FALSE(gate.available());
    const PresenceOutcome refused = testing::runTask(gate.confirm(QStringLiteral("Sign")));
    EXPECT_EQ(refused.kind, K::Error);
    EXPECT_EQ(prompt(), nullptr);
}

} // namespace
} // namespace kuvra::sigilbox
