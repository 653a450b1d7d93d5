/*
 * Drives the RequireScreenLock widget with a scripted key plug-in and checks which of its three
 * states is visible: progress while the first answer is pending, the app, or the gate asking for a
 * screen lock. Tests script the support answer, build the widget with make, let events run with
 * flush, and then look up child widgets by object name. Returns to the foreground are imitated by
 * emitting the application's state signal.
 */
#include "scripted_key_plugin.h"

#include "sigilbox/require_screen_lock/require_screen_lock.h"

#include "support/run_task.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kuvra {
namespace {

using testing::ScriptedKeyPlugin;
using Map = ChannelValue::Map;

// Counts the paint events of the object it is installed on; child widgets are not counted.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event go on to the widget, so counting does not alter what is
        // drawn.
        return false;
    }
};

class RequireScreenLockTest : public ::testing::Test {
protected:
    // The gate's texts follow the default locale, so it is fixed here rather than taken from the
    // machine.
    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void TearDown() override
    {
        lock.reset();
        QLocale::setDefault(QLocale::c());
    }

    void answerAvailable(bool available)
    {
        plugin.answer(QStringLiteral("support"), Map{{"available", available}, {"hardware", false}});
    }

    void make() { make(messenger); }
    // The new widget is built before the assignment destroys the one before it, so tests may call
    // make repeatedly.
    void make(Messenger &channels)
    {
        auto *content = new QLabel(QStringLiteral("The app"));
        content->setObjectName(QStringLiteral("app"));
        lock = std::make_unique<RequireScreenLock>(content, Sigilbox(channels));
        lock->resize(480, 640);
        lock->show();
        // Showing the window brings the app to the foreground, which is itself a return that
        // asks; it is let happen here so that the tests count only the returns they make.
        lock->activateWindow();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(testing::spinUntil([this] { return QGuiApplication::focusWindow() == lock->windowHandle(); }));
    }

    // Lets every answer already given reach the widget.
    static void flush()
    {
        // Handling one event may post another, so a single pass could stop halfway through an
        // answer.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }

    // The app coming back to the foreground after another window had it.
    static void returnToForeground()
    {
        // Only the signal is sent; the state that Qt itself reports stays as it was.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    }

    // isVisible also needs every parent to be visible, so an app inside a hidden container counts
    // as not shown.
    bool showsApp() const { return lock->findChild<QWidget *>(QStringLiteral("app"))->isVisible(); }
    // Null when the widget has no gate, which is why showsGate tests the pointer first.
    QWidget *gate() const { return lock->findChild<QWidget *>(QStringLiteral("gate")); }
    bool showsGate() const { return gate() && gate()->isVisible(); }
    AppButton *tryAgain() const { return lock->findChild<AppButton *>(QStringLiteral("tryAgain")); }

    Messenger messenger;
    ScriptedKeyPlugin plugin{messenger};
    std::unique_ptr<RequireScreenLock> lock;
};

TEST_F(RequireScreenLockTest, WaitsForTheFirstAnswerThenShowsTheAppOrTheGate)
{
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available);
        answerAvailable(available);
        // Held before the widget exists, so even its first question stays unanswered and the
        // waiting state can be observed.
        plugin.hold();
        make();
        flush();
        // No value means not yet known, which differs from false, the value that brings up the
        // gate.
        EXPECT_EQ(lock->canAuthenticate(), std::nullopt);
        EXPECT_TRUE(lock->findChild<QProgressBar *>(QStringLiteral("progress"))->isVisible());
        EXPECT_FALSE(showsApp());

        plugin.release();
        flush();
        EXPECT_EQ(lock->canAuthenticate(), available);
        EXPECT_FALSE(lock->findChild<QProgressBar *>(QStringLiteral("progress"))->isVisible());
        EXPECT_EQ(showsApp(), available);
        EXPECT_EQ(showsGate(), !available);
    }
}

TEST_F(RequireScreenLockTest, GateTextsFollowTheLanguageOfTheLocale)
{
    struct Texts {
        const char *title;
        const char *explanation;
        const char *button;
    };
    const Texts indonesian{"Pasang kunci layar dulu",
                           "Aplikasi ini menyimpan data perusahaan. Pasang PIN, pola, sandi, atau sidik jari di "
                           "pengaturan perangkat, lalu kembali ke sini.",
                           "Coba lagi"};
    const Texts english{"Set a screen lock first",
                        "This app keeps company data. Set a PIN, pattern, password or fingerprint in the device's "
                        "settings, then come back here.",
                        "Try again"};
    // Both language codes, "in" and "id", must give Indonesian; languages without a translation
    // get English.
    const std::vector<std::pair<const char *, Texts>> cases = {
        {"in_ID", indonesian}, {"id_ID", indonesian}, {"en_US", english}, {"fr_FR", english}, {"C", english}};

    answerAvailable(false);
    for (const auto &[locale, texts] : cases) {
        SCOPED_TRACE(locale);
        // Set before make, so the gate is built under this locale.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        make();
        flush();
        ASSERT_TRUE(showsGate());
        EXPECT_EQ(gate()->findChild<StyledText *>(QStringLiteral("title"))->text(), QString::fromUtf8(texts.title));
        EXPECT_EQ(gate()->findChild<StyledText *>(QStringLiteral("explanation"))->text(),
                  QString::fromUtf8(texts.explanation));
        EXPECT_EQ(tryAgain()->label(), QString::fromUtf8(texts.button));
        EXPECT_TRUE(gate()->findChild<QWidget *>(QStringLiteral("lockIcon"))->isVisible());
    }
}

TEST_F(RequireScreenLockTest, AScreenLockSetInTheSettingsOpensTheAppOnReturnWithoutARestart)
{
    answerAvailable(false);
    make();
    flush();
    ASSERT_TRUE(showsGate());
    const QPointer<QWidget> app = lock->child();
    // A baseline instead of a fixed number, since activating the window in make may already have
    // asked.
    const qsizetype asked = plugin.calls().size();

    // Still none when the user comes back: nothing moves, nothing is drawn again.
    PaintCounter counter;
    gate()->installEventFilter(&counter);
    const QPointer<QWidget> shownGate = gate();
    returnToForeground();
    flush();
    EXPECT_EQ(plugin.calls().size(), asked + 1);
    EXPECT_EQ(counter.paints, 0);
    // The same gate object must still be there, not a new one that looks alike.
    EXPECT_EQ(gate(), shownGate.data());
    EXPECT_TRUE(showsGate());

    // Leaving the app asks nothing; coming back after setting a lock shows the app.
    answerAvailable(true);
    // The two halves of a return are sent apart here, to show that only becoming active asks.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    flush();
    EXPECT_EQ(plugin.calls().size(), asked + 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    flush();
    EXPECT_EQ(plugin.calls().size(), asked + 2);
    EXPECT_TRUE(showsApp());
    // The app's widget is hidden and shown again, never rebuilt, so its state survives the time
    // behind the gate.
    EXPECT_EQ(lock->child(), app.data());

    // A lock removed while away closes the app again at the next return.
    answerAvailable(false);
    returnToForeground();
    flush();
    EXPECT_TRUE(showsGate());
    EXPECT_FALSE(showsApp());
}

TEST_F(RequireScreenLockTest, AFailingOrMissingPlugInKeepsTheGateAndTheButtonRetries)
{
    const std::vector<std::pair<const char *, std::function<void(Messenger &, ScriptedKeyPlugin &)>>> failures = {
        {"failed", [](Messenger &, ScriptedKeyPlugin &keys) { keys.fail("support", "failed", "Broken"); }},
        {"unknown method", [](Messenger &, ScriptedKeyPlugin &) {}},
        {"not a map", [](Messenger &, ScriptedKeyPlugin &keys) { keys.answer("support", true); }},
        {"no plug-in", [](Messenger &channels, ScriptedKeyPlugin &) {
             channels.setHandler(ScriptedKeyPlugin::channelName, {});
         }},
    };
    for (const auto &[name, fail] : failures) {
        SCOPED_TRACE(name);
        // Each case has its own messenger, so a handler removed in one does not affect the next.
        Messenger channels;
        auto keys = std::make_unique<ScriptedKeyPlugin>(channels);
        fail(channels, *keys);
        make(channels);
        flush();
        ASSERT_TRUE(showsGate());
        // A failure counts as the answer no, not as still waiting; otherwise the user would be
        // left with the progress bar and no button.
        EXPECT_EQ(lock->canAuthenticate(), false);

        // The old plug-in must go before the new one is made: its destructor clears the handler
        // for the channel name, and would otherwise clear the new one's.
        keys.reset();
        keys = std::make_unique<ScriptedKeyPlugin>(channels);
        keys->answer("support", Map{{"available", true}, {"hardware", false}});
        QTest::mouseClick(tryAgain(), Qt::LeftButton);
        flush();
        // The new plug-in starts with an empty record, so this is the one question asked by the
        // click.
        EXPECT_EQ(keys->calls(), QStringList{"support null"});
        EXPECT_TRUE(showsApp());
        // The widget's client was built on this iteration's messenger, so the widget is destroyed
        // first.
        lock.reset();
    }
}

TEST_F(RequireScreenLockTest, AnAnswerAfterTheGateIsGoneChangesNothing)
{
    answerAvailable(true);
    plugin.hold();
    make();
    const QPointer<QWidget> app = lock->child();
    // The widget goes while its question is still held, so the later release answers a caller that
    // no longer exists.
    lock.reset();
    // The content belongs to the widget and is deleted with it.
    EXPECT_TRUE(app.isNull());
    plugin.release();
    flush();
    // Confirms that a question really was waiting. The exact number is open because activation may
    // add one.
    EXPECT_GE(plugin.calls().size(), 1);
}

} // namespace
} // namespace kuvra
