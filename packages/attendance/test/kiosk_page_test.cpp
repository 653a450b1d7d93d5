// The kiosk page and its punch dialog, offscreen, over the real kiosk store.
#include "attendance/kiosk/kiosk_page.h"
#include "attendance/kiosk/punch_dialog.h"

#include "kiosk_fixture.h"

#include "core/i18n/language.h"
#include "core/providers/provider_scope.h"
#include "support/run_task.h"
#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"
#include "ui/molecules/app_segmented.h"
#include "ui/molecules/app_snack_bar.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace kuvra {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::spinUntil;

// Drives the page as a person at the till would. A test may punch or replace the kiosk first, then
// calls showPage(), and then open() for a person's dialog. The finders search in window, so they
// need showPage() to have run.
class KioskPageTest : public testing::KioskFixture {
protected:
    void SetUp() override
    {
        // The language outlives a single test, so it is set here and put back in TearDown(); some
        // tests switch to English.
        setAppLanguage(Language::indonesian);
        kiosk = std::shared_ptr<LocalKiosk>(openKiosk());
    }

    void TearDown() override { setAppLanguage(Language::indonesian); }

    // The page in a window, in a scope that supplies the kiosk and, when given, a gate.
    KioskPage *showPage(KioskSignInGate gate = {})
    {
        // Replacing the window destroys the one from an earlier showPage() with its page and rows,
        // so raw pointers into it must not be used afterwards.
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        auto scope = ProviderContainer::create();
        scope->overrideWithValue(kioskProvider, kiosk);
        // The override is made even when no gate was passed; the scope then supplies a
        // default-made one.
        scope->overrideWithValue(kioskSignInGateProvider, std::make_shared<KioskSignInGate>(std::move(gate)));
        auto *page = new KioskPage(window.get());
        // Attached before show(), so the page has its kiosk and gate by the time it becomes
        // visible.
        ProviderScope::attach(page, scope);
        page->resize(window->size());
        window->show();
        return page;
    }

    // Null when the page lists no such person, which is how a test sees that someone is left out.
    // statusOf() and open() use the result directly and so need a listed person.
    QAbstractButton *row(const char *personId) const
    {
        return window->findChild<QAbstractButton *>(QStringLiteral("person-") + QString::fromLatin1(personId));
    }

    // An empty string means either an empty status or a row without a status text.
    QString statusOf(const char *personId) const
    {
        auto *status = row(personId)->findChild<StyledText *>(QStringLiteral("status"));
        return status ? status->text() : QString();
    }

    // Looks the dialog up anew on each turn of the wait, since it may not exist yet when click()
    // returns. If the wait fails, the failure is recorded and the returned pointer may be null.
    PunchDialog *open(const char *personId)
    {
        row(personId)->click();
        PunchDialog *dialog = nullptr;
        EXPECT_TRUE(spinUntil([&] {
            dialog = window->findChild<PunchDialog *>();
            return dialog && dialog->isVisible();
        }));
        return dialog;
    }

    static QLineEdit *pinOf(PunchDialog *dialog) { return dialog->findChild<AppField *>("pin")->lineEdit(); }
    static AppButton *confirmOf(PunchDialog *dialog) { return dialog->findChild<AppButton *>("confirm"); }
    static QString errorOf(PunchDialog *dialog) { return dialog->findChild<AppField *>("pin")->errorText(); }

    // Types the PIN in place of what is there and presses the punch button, then waits for the
    // attempt to end.
    void punchWith(PunchDialog *dialog, const char *pin)
    {
        pinOf(dialog)->clear();
        QTest::keyClicks(pinOf(dialog), QString::fromLatin1(pin));
        // The PIN must be long enough to enable the button. An ASSERT here leaves only this
        // helper, and the calling test continues.
        ASSERT_TRUE(confirmOf(dialog)->isEnabled());
        // A successful punch can close and delete the dialog, so it is watched through a QPointer.
        // The order of the checks matters: gone, then hidden, then no longer loading, so a deleted
        // dialog is not touched.
        QPointer<PunchDialog> watched(dialog);
        confirmOf(dialog)->click();
        ASSERT_TRUE(spinUntil([&] { return !watched || !watched->isVisible() || !confirmOf(watched)->loading(); }));
    }

    QString snackBar() const
    {
        const AppSnackBar *bar = currentAppSnackBar(window.get());
        return bar ? bar->message() : QString();
    }

    std::shared_ptr<LocalKiosk> kiosk;
    std::unique_ptr<QWidget> window;
};

TEST_F(KioskPageTest, ListsTheRosterWithTodaysStateAndAnAvatarLetter)
{
    // Punched before the page exists, so the page has to read this state from the store.
    runTask(kiosk->punch(person("p-bob"), "in", "5678"));
    showPage();

    EXPECT_EQ(window->findChild<StyledText *>("title")->text(), "Absen dengan PIN");
    EXPECT_EQ(statusOf("p-bob"), "Sedang bekerja");
    EXPECT_EQ(statusOf("p-alice"), "");
    // The letter keeps the case of the name, so alice gives a small a. A person without a name
    // gets a question mark.
    EXPECT_EQ(row("p-alice")->findChild<StyledText *>("initial")->text(), "a");
    EXPECT_EQ(row("p-anon")->findChild<StyledText *>("initial")->text(), "?");
    EXPECT_EQ(row("p-anon")->findChild<StyledText *>("name")->text(), "");
    // Cici has no PIN and therefore no row.
    EXPECT_EQ(row("p-cici"), nullptr);
    EXPECT_EQ(window->findChild<StyledText *>("empty"), nullptr);
}

TEST_F(KioskPageTest, AnEmptyRosterSaysWhereToSetPins)
{
    // No roster row names b9, so nobody can be listed. The kiosk is replaced before showPage()
    // puts it into the scope.
    kiosk = std::shared_ptr<LocalKiosk>(openKiosk("b9"));
    setAppLanguage(Language::english);
    showPage();
    EXPECT_EQ(window->findChild<StyledText *>("empty")->text(),
              "Nobody can clock in with a PIN here yet. Set PINs in Kuvra Work: Attendance, Attendance PINs.");
    EXPECT_EQ(window->findChild<StyledText *>("title")->text(), "Attendance by PIN");
}

TEST_F(KioskPageTest, SomeoneAtWorkIsOfferedTheClockOut)
{
    runTask(kiosk->punch(person("p-bob"), "in", "5678"));
    showPage();

    PunchDialog *dialog = open("p-bob");
    EXPECT_EQ(dialog->kind(), "out");
    // Segment 0 is the clock-in and segment 1 the clock-out. Bob is already at work, so the second
    // is preselected, yet the first can still be chosen.
    EXPECT_EQ(dialog->findChild<AppSegmented *>("kind")->selected(), 1);
    EXPECT_EQ(confirmOf(dialog)->label(), "Absen pulang");
    EXPECT_EQ(dialog->findChild<AppSegmented *>("kind")->segments(), (QStringList{"Masuk", "Pulang"}));
    dialog->findChild<AppSegmented *>("kind")->segment(0)->click();
    EXPECT_EQ(dialog->kind(), "in");
    EXPECT_EQ(confirmOf(dialog)->label(), "Absen masuk");
    // Hides Bob's dialog. open() accepts only a visible one, so it waits for the dialog of
    // p-alice.
    dialog->reject();

    EXPECT_EQ(open("p-alice")->kind(), "in");
}

TEST_F(KioskPageTest, ThePinTakesFourToSixCharactersShownAsDots)
{
    showPage();
    PunchDialog *dialog = open("p-alice");
    QLineEdit *pin = pinOf(dialog);
    EXPECT_EQ(dialog->focusWidget(), pin);

    QTest::keyClicks(pin, "123");
    // Three characters are one short of the four needed, so neither the button nor Return may
    // start an attempt.
    EXPECT_FALSE(confirmOf(dialog)->isEnabled());
    QTest::keyClick(pin, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(lockout("p-alice"), std::vector<std::string>{}) << "nothing was tried";

    pin->clear();
    // Ten keys are typed and six are kept; the rest are dropped without disabling the button.
    QTest::keyClicks(pin, "1234567890");
    EXPECT_EQ(pin->text(), "123456");
    // U+2022 is the bullet, one for each character kept.
    EXPECT_EQ(pin->displayText(), QString(6, QChar(0x2022)));
    EXPECT_EQ(dialog->findChild<StyledText *>("pinCounter")->text(), "6/6");
    EXPECT_TRUE(confirmOf(dialog)->isEnabled());
}

TEST_F(KioskPageTest, EnterWithFourCharactersPunchesAndThePageGreets)
{
    showPage();
    PunchDialog *dialog = open("p-alice");
    // Follows the row as first built. It turns null when that row is deleted, which shows that the
    // list was made anew after the punch.
    const QPointer<QAbstractButton> before(row("p-alice"));
    QTest::keyClicks(pinOf(dialog), "1234");
    QTest::keyClick(pinOf(dialog), Qt::Key_Return);

    ASSERT_TRUE(spinUntil([&] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), "Selamat bekerja, alice. Masuk " + timeOfDay(momentFromMs(clock.nowMs())) + ".");
    ASSERT_TRUE(spinUntil([&] { return !before; })) << "the page was built again";
    // row() searches again, so this reads the new row and not the deleted one.
    EXPECT_EQ(statusOf("p-alice"), "Sedang bekerja");
    EXPECT_EQ(till.query("SELECT person_id, kind FROM attendance_kiosk_punches"),
              std::vector<std::string>{"p-alice|in"});
}

TEST_F(KioskPageTest, TheFifthWrongPinShowsWhenToTryAgain)
{
    setAppLanguage(Language::english);
    showPage();
    PunchDialog *dialog = open("p-bob");
    // The first four failures give only the plain message; the fifth, below, names a time.
    for (int i = 0; i < 4; ++i) {
        punchWith(dialog, "0000");
        EXPECT_EQ(errorOf(dialog), "Wrong PIN.");
    }
    punchWith(dialog, "0000");
    // The clock has not moved since the attempt, so the time is now plus 15 minutes: the fixture
    // starts at 01:00 UTC, which makes it 01:15 UTC, shown as timeOfDay() writes it.
    EXPECT_EQ(errorOf(dialog), "Too many wrong PINs. Try again at " + timeOfDay(momentFromMs(clock.nowMs()) + 15min) + ".");
    EXPECT_EQ(pinOf(dialog)->text(), "0000") << "the PIN stays typed";
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(KioskPageTest, ADeclinedSignInAndAFailedWriteSayNothingWasRecorded)
{
    QWidget *askedWith = nullptr;
    // Notes the widget it was called with and declines, so even the right PIN must end without a
    // record. It holds askedWith by reference, so that variable has to outlive the punch.
    showPage([&askedWith](QWidget *context, KioskPerson) -> QCoro::Task<bool> {
        askedWith = context;
        co_return false;
    });
    PunchDialog *dialog = open("p-alice");
    punchWith(dialog, "1234");
    EXPECT_EQ(askedWith, dialog);
    EXPECT_EQ(errorOf(dialog), "Belum tercatat. Masukkan PIN lagi untuk mencoba lagi.");
    dialog->reject();

    // Eka's branch is one whose kiosk scope this till does not hold: the replica refuses the write.
    kiosk = std::shared_ptr<LocalKiosk>(openKiosk("b2"));
    // Builds a new window over the b2 kiosk. The old dialog goes with the old window, so dialog
    // must be fetched again.
    showPage();
    dialog = open("p-eka");
    punchWith(dialog, "2468");
    EXPECT_EQ(errorOf(dialog), "Belum tercatat. Masukkan PIN lagi untuk mencoba lagi.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(confirmOf(dialog)->isEnabled());
    // Covers both halves of the test: neither the declined sign-in nor the refused write left a
    // punch.
    EXPECT_EQ(till.query("SELECT count(*) FROM attendance_kiosk_punches"), std::vector<std::string>{"0"});
}

TEST_F(KioskPageTest, CancellingShowsNothingAndKeepsThePage)
{
    showPage();
    const QPointer<QAbstractButton> before(row("p-alice"));
    PunchDialog *dialog = open("p-alice");
    const QPointer<PunchDialog> watched(dialog);
    dialog->findChild<AppButton *>("cancel")->click();
    // Once the dialog is deleted, one more round of events lets a rebuild or a message appear if
    // one was on its way. The first row must still be there, unlike after a punch.
    ASSERT_TRUE(spinUntil([&] { return !watched; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(before);
    EXPECT_EQ(snackBar(), "");
}

} // namespace
} // namespace kuvra
