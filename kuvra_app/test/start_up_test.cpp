// The start-up's rules: the language of the device's locales, the mode of the install place and
// the stored enrolment, the version report, and the pages shown in place of an app.
#include "kuvra_app/app_stage.h"
#include "kuvra_app/app_version.h"
#include "kuvra_app/desktop_window.h"
#include "kuvra_app/language.h"
#include "kuvra_app/main.h"
#include "kuvra_app/mode.h"
#include "kuvra_app/person/run_person.h"
#include "kuvra_app/till/app_router.h"

#include "pos_till/beside_the_head.h"

#include "support/run_task.h"
#include "sync/errors.h"
#include "ui/atoms/styled_text.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;

TEST(Language, TheFirstIndonesianOrEnglishLocaleDecidesAndEnglishIsTheDefault)
{
    // The list is read in order and locales of other languages are skipped: in fr, id, en the
    // French entry decides nothing and id ends the search before en. Entries come as bare codes,
    // as tags with a region and as POSIX names with an encoding, and "in" is the old ISO code for
    // Indonesian. A list with neither language, or an empty one, gives English.
    const struct {
        QStringList locales;
        Language expected;
    } cases[] = {
        {{"fr-FR", "en-US", "id-ID"}, Language::english},
        {{"fr", "id", "en"}, Language::indonesian},
        {{"in"}, Language::indonesian},
        {{"in-ID"}, Language::indonesian},
        {{"de-DE", "ja-JP"}, Language::english},
        {{}, Language::english},
        {{"C"}, Language::english},
        {{"en_GB.UTF-8", "id"}, Language::english},
    };
    for (const auto &c : cases)
        EXPECT_EQ(languages::of(c.locales), c.expected) << c.locales.join(",").toStdString();
}

TEST(Language, WithoutPreferredLocalesTheLocaleNameDecides)
{
    // The preferred list is empty here, so the name is the one source left. An empty name and "C"
    // name no language and fall back to English.
    const struct {
        const char *name;
        Language expected;
    } cases[] = {
        {"id_ID.UTF-8", Language::indonesian},
        {"en-GB", Language::english},
        {"C", Language::english},
        {"", Language::english},
        {"in_ID", Language::indonesian},
    };
    for (const auto &c : cases)
        EXPECT_EQ(languages::ofDevice({}, QString::fromLatin1(c.name)), c.expected) << c.name;
    // German is passed over and id-ID is found in the list, so the English locale name is not
    // reached.
    EXPECT_EQ(languages::ofDevice({"de", "id-ID"}, "en_US.UTF-8"), Language::indonesian) << "the preferred list wins";
}

TEST(Language, CodesLocalesAndWhatSpeakSets)
{
    EXPECT_EQ(languages::code(Language::indonesian), "id");
    EXPECT_EQ(languages::code(Language::english), "en");
    EXPECT_EQ(languages::locale(Language::indonesian).language(), QLocale::Indonesian);
    // The lists are compared in order, so Indonesian has to stay the first locale.
    EXPECT_EQ(languages::locales(), (QList<QLocale>{QLocale("id"), QLocale("en")}));
    EXPECT_EQ(languages::formatLocale(Language::english).name(), "en_US");
    EXPECT_EQ(languages::formatLocale(Language::indonesian).name(), "id_ID");

    // Speaking a language also replaces the process-wide default QLocale, so the default is kept
    // here and put back at the end for the tests that follow.
    const QLocale before;
    // This holds only while no earlier test in the process has left another language set, which is
    // why the Stage fixture returns to Indonesian after each test.
    EXPECT_EQ(appLanguage(), Language::indonesian) << "Indonesian until the language is set";
    speak(Language::english);
    EXPECT_EQ(appLanguage(), Language::english);
    EXPECT_EQ(QLocale().name(), "en_US");
    speak(Language::indonesian);
    // Indonesian groups thousands with dots, so this shows that number formatting changed along
    // with the texts.
    EXPECT_EQ(QLocale().toString(1234567), "1.234.567");
    setAppLanguage(Language::indonesian);
    QLocale::setDefault(before);
}

TEST(Mode, ATillWhenEnrolledOrInstalledBesideTheHead)
{
    // The folders must stand in one order: the program directly in "Kuvra Work", and that directly
    // in "Kuvra Head". A missing or swapped folder gives person mode. The runner path appears
    // twice so that enrolment alone turns it into a till. In the last row "Kuvra Work" is the last
    // part of the path, thus the program's own name and not its folder. Backslashes separate
    // folders as well, also when the test runs on Linux.
    const struct {
        const char *path;
        bool enrolled;
        KuvraMode expected;
    } cases[] = {
        {"/opt/Kuvra Head/Kuvra Work/kuvra-work", false, KuvraMode::till},
        {"C:\\Programs\\Kuvra Head\\Kuvra Work\\kuvra-work.exe", false, KuvraMode::till},
        {"/home/ani/build/linux/runner/kuvra-work", false, KuvraMode::person},
        {"/home/ani/build/linux/runner/kuvra-work", true, KuvraMode::till},
        {"/opt/Kuvra Work/kuvra-work", false, KuvraMode::person},
        {"/opt/Kuvra Head/kuvra-work", false, KuvraMode::person},
        {"/opt/Kuvra Work/Kuvra Head/kuvra-work", false, KuvraMode::person},
        {"Kuvra Head/Kuvra Work", false, KuvraMode::person},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chooseMode(besideTheHead(QString::fromUtf8(c.path)), c.enrolled), c.expected) << c.path;
    EXPECT_EQ(toString(KuvraMode::till), "KuvraMode.till");
    EXPECT_EQ(toString(KuvraMode::person), "KuvraMode.person");
}

TEST(KuvraVersion, ReportsThePackageOnThisPlatformAndNothingWhenItCannotBeRead)
{
    // Turns a missing version into the text "none", so that both outcomes can be compared as
    // strings.
    const auto json = [](const std::optional<DeviceVersion> &version) {
        return version ? version->encode() : std::string("none");
    };
    // The architecture is that of the machine running the test, so the expected JSON is put
    // together with it instead of a fixed name.
    const std::string arch = hostArch().toStdString();
    EXPECT_EQ(json(kuvraVersion([] { return PackageInfo{"1.4.0", ""}; })),
              R"({"app":"kuvra","version":"1.4.0","platform":"linux","arch":")" + arch + R"("})");
    // A build number adds its own field between version and platform; the empty one above leaves
    // the field out altogether.
    EXPECT_EQ(json(kuvraVersion([] { return PackageInfo{"1.4.0", "140"}; })),
              R"({"app":"kuvra","version":"1.4.0","build":"140","platform":"linux","arch":")" + arch + R"("})");
    // A reader that throws must not stop the start-up: the exception ends inside kuvraVersion and
    // the report is simply absent, as it is for an empty version.
    EXPECT_EQ(json(kuvraVersion([]() -> PackageInfo { throw std::runtime_error("unreadable"); })), "none");
    EXPECT_EQ(json(kuvraVersion([] { return PackageInfo{"", ""}; })), "none");
    // Without an argument the real package is read. The assertion comes first because the next
    // line dereferences the result.
    ASSERT_TRUE(kuvraVersion());
    EXPECT_EQ(kuvraVersion()->version, packageInfo().version);
}

TEST(TillRedirect, OtherPathsGoWhereTheStageIsAndTheFourFollowTheGuard)
{
    // With nobody signed in, the flag picks the stage: false leads to /pos/device and true to
    // /pos/pin. A path that already is the right stage gives nullopt, which means no redirect;
    // /pos itself is turned back to the PIN.
    const PosSession signedOut;
    EXPECT_EQ(tillRedirect(signedOut, false, "/elsewhere"), "/pos/device");
    EXPECT_EQ(tillRedirect(signedOut, true, "/elsewhere"), "/pos/pin");
    EXPECT_EQ(tillRedirect(signedOut, true, "/"), "/pos/pin");
    EXPECT_EQ(tillRedirect(signedOut, true, "/pos/pin"), std::nullopt);
    EXPECT_EQ(tillRedirect(signedOut, true, "/pos"), "/pos/pin");
    EXPECT_EQ(tillRedirect(signedOut, false, "/pos/pin"), "/pos/device");
}

// Gives each test a fresh host widget for AppStage, whose static functions share one stage across
// the whole process. Whatever a test shows or sets must therefore be undone before the next one
// starts.
class Stage : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        AppStage::setHost(host.get());
    }
    void TearDown() override
    {
        // The stage is cleared while its host still exists; the other way round it would be left
        // pointing at a destroyed widget.
        AppStage::clear();
        host.reset();
        setAppLanguage(Language::indonesian);
    }
    // Reads a label of the page now on the stage. "(none)" stands for no page as well as for no
    // such label, so a wrong name fails the comparison instead of crashing.
    QString text(const char *name) const
    {
        QWidget *shown = AppStage::current();
        auto *found = shown ? shown->findChild<StyledText *>(name) : nullptr;
        return found ? found->text() : QStringLiteral("(none)");
    }
    std::unique_ptr<QWidget> host;
};

TEST_F(Stage, PersonModeShowsItsAppOverTheConfigurationOfTheLanguageInForce)
{
    runTask(runPerson());
    ASSERT_NE(AppStage::current(), nullptr);
    EXPECT_EQ(AppStage::current()->objectName(), "person-app");
    EXPECT_EQ(host->windowTitle(), "Kuvra Work");

    // The configuration takes its texts from the language in force when it is made, so the
    // language is set first and a new configuration is made in each round.
    for (const Language language : {Language::indonesian, Language::english}) {
        setAppLanguage(language);
        const auto config = personConfig({});
        EXPECT_EQ(config->deviceLabel, language == Language::english ? "Owner (Mac)" : "Pemilik (Mac)");
        EXPECT_EQ(config->headPort, 7474);
        EXPECT_TRUE(config->becomeTill);
        EXPECT_NE(config->backups, nullptr);
        EXPECT_NE(config->keyStore, nullptr);
        EXPECT_NE(config->approvalKeys, nullptr);
        QStringList ids;
        for (const KuvraSection &section : config->sections)
            ids.append(section.id);
        // The order counts as well as the ids: the label checks below rely on attendance being
        // first and head being last.
        EXPECT_EQ(ids, (QStringList{"attendance", "announcements", "leave", "expense", "catalog", "sales", "people",
                                    "me", "head"}));
        EXPECT_EQ(config->sections.back().label, language == Language::english ? "Head" : "Kepala");
        EXPECT_TRUE(config->scanCode);
        ASSERT_TRUE(config->relay.has_value());
        EXPECT_EQ(config->relay->scheme(), "wss");
        EXPECT_EQ(config->sections.front().label, language == Language::english ? "Attendance" : "Absensi");
    }
}

TEST_F(Stage, AFailedStartShowsItsTextOnAPlainPageAndTheWindow)
{
    runTask(runPerson());
    // QPointer turns null when its widget is destroyed, so it can be asked about the old page
    // after that page is gone.
    QPointer<QWidget> before = AppStage::current();
    AppStage::showFailure("StateError: The database key does not open this database");
    EXPECT_EQ(AppStage::current()->objectName(), "start-failure");
    EXPECT_EQ(text("title"), "Kuvra Work tidak dapat dimulai");
    EXPECT_EQ(text("message"), "StateError: The database key does not open this database");
    EXPECT_TRUE(host->isVisible());
    // A widget dropped with deleteLater lives until its deferred delete is delivered. Sending
    // those events here lets the next line check for it without a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull()) << "the page shown before is gone";
}

TEST_F(Stage, ACodeThatDoesNotEnrolLeavesPersonModeAsItWas)
{
    runTask(runPerson());
    QWidget *shown = AppStage::current();
    const struct {
        const char *code;
        const char *failure;
    } cases[] = {
        {"not a code", "FormatError"},
        {"", "FormatError"},
    };
    for (const auto &c : cases) {
        // Reaching the line after the call means the code was accepted, which is the failure here.
        // The error must be a KuvraError whose text starts with the expected kind.
        try {
            runTask(becomeTill(QString::fromLatin1(c.code)));
            ADD_FAILURE() << "enrolled with " << c.code;
        } catch (const KuvraError &e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.failure)) << e.what();
        }
        // The same pointer, not merely a similar page: a refused code must not rebuild person
        // mode.
        EXPECT_EQ(AppStage::current(), shown);
    }
}

TEST(DesktopWindow, SizesCentresAndShowsTheWindowOutOfMaximisedState)
{
    QWidget window;
    window.showMaximized();
    configureDesktopWindow(KuvraMode::till, &window);
    EXPECT_FALSE(window.isMaximized());
    // 1280 by 800 where the screen has room, else the room there is, never below the minimum
    // (the offscreen platform's screen is 800 by 600).
    const QSize room = window.screen()->availableGeometry().size();
    // On a screen with 800 by 600 available, 1280 by 800 is first cut to 800 by 600 and then
    // raised to 1000 by 640. The minimum has to be applied last, or a small screen would push the
    // window below it.
    EXPECT_EQ(window.size(), QSize(1280, 800).boundedTo(room).expandedTo(QSize(1000, 640)));
    EXPECT_EQ(window.minimumSize(), QSize(1000, 640));
    EXPECT_TRUE(window.isVisible());
    // The centre is compared only where the full size fits; on a smaller screen the window may be
    // larger than the room it would be centred in.
    if (room.width() >= 1280 && room.height() >= 800) {
        EXPECT_EQ(window.geometry().center(), window.screen()->availableGeometry().center());
    }
}

} // namespace
} // namespace kuvra
