// Enrolling the till with the test Head over 127.0.0.1 through the enrolment screen's real
// widgets, in both languages, and unlinking it again.
#include "support/screen_test_support.h"
#include "pos_till/till_enrol_page.h"
#include "pos_till/camera_scan.h"
#include "pos_till/till_enrol_app.h"
#include "pos_till/till_enrolment.h"
#include "sigilbox/require_screen_lock/require_screen_lock.h"
#include "scripted_frames.h"
#include "till_strings.h"

#include "ui/atoms/app_button.h"
#include "ui/atoms/styled_text.h"
#include "ui/molecules/app_field.h"

#include "core/i18n/language.h"
#include "head_link/memory_secure_store.h"
#include "head_link/secure_store.h"
#include "method_channel/messenger.h"

#include "theme/material/app_fonts.h"
#include "theme/material/app_style.h"
#include "theme/material/brand.h"
#include "theme/material/theme_context.h"

#include "fixtures/test_company.h"
#include "head/enrolment_responder.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::EnrolmentResponder;
using testing::runTask;
using testing::spinUntil;
using testing::TestCompany;

constexpr const char *kTerminal = "pos-00a1b2";

QString local(quint16 port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// Port 0 lets the system pick a free port. The server closes when the function returns, so a
// connection to that port is refused at once rather than timing out.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Lists the entry names without their service, sorted, so tests can compare them with a plain list
// whatever order they were written in.
QStringList storedKeys(const MemorySecureStore &store)
{
    QStringList keys;
    for (auto it = store.entries().begin(); it != store.entries().end(); ++it)
        keys.append(it.key().second);
    keys.sort();
    return keys;
}

// Runs the enrolment screen in a real window against a Head that answers on the loopback
// interface. The page reports through enrolled and afterEnrols, and what was kept is read from the
// store and the folder.
class TillEnrolment : public testing::InBothLanguages {
protected:
    void SetUp() override
    {
        InBothLanguages::SetUp();
        host = testing::themedWindow(QSize(560, 640));
        host->setAutoFillBackground(true);
        // The first three stand for the database of a till that has not enrolled, with SQLite's
        // two side files; the fourth is another company's. Success must leave one file, and a
        // failure must leave four.
        for (const char *name : {"till.db", "till.db-wal", "till.db-shm", "till-other.db"}) {
            QFile file(QDir(dir.path()).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The address goes into the grant before a test asks for codeText(), so the code leads to
        // the port just opened.
        head.grant.addrs = {local(head.listen())};
    }
    void TearDown() override
    {
        // The widgets are destroyed before the base class takes down what its SetUp() prepared.
        host.reset();
        InBothLanguages::TearDown();
    }

    // Each call makes a new object over the same store, so a test reads back what the enrolment
    // saved and not something held in memory.
    TillSecrets secrets() const { return TillSecrets(store, HardwareSigilbox(Sigilbox(noPlugin))); }

    // The screen whose enrol action enrols this till into dir, and whose scanner gives scanned.
    TillEnrolPage *showPage(std::optional<QString> scanned = std::nullopt, bool withScanner = true)
    {
        // Left empty when there is to be no scanner; the page then leaves out its scan button.
        TillEnrolPage::Scanner scanner;
        if (withScanner)
            scanner = [scanned](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return scanned; };
        return showPageWith(std::move(scanner));
    }

    // The camera screen as the scanner, fed with image.
    TillEnrolPage *showPageScanning(QImage image)
    {
        // The image is captured by value and the frame source is made afresh for each scan.
        return showPageWith([image](QWidget *context) {
            return scanWithCamera(context, std::make_unique<testing::ScriptedFrames>(QList<QImage>{image}));
        });
    }

    TillEnrolPage *showPageWith(TillEnrolPage::Scanner scanner)
    {
        TillSecrets kept = secrets();
        const QString folder = dir.path();
        // The enrol action holds its own copies of the secrets and the folder. It hands the result
        // to the fixture, and the second callback counts completed enrolments, which must stay at
        // 0 after a failure.
        auto *page = new TillEnrolPage(
            [kept, folder, this](QString code) -> QCoro::Task<void> {
                TillEnrolOptions options{.secrets = kept, .folder = folder};
                QString terminal = QString::fromLatin1(kTerminal);
                enrolled = co_await enrolTillOnDevice(std::move(code), std::move(terminal), std::move(options));
            },
            [this] { ++afterEnrols; }, scanner);
        // The layout belongs to the host window and the page is added to it, so the returned
        // pointer is valid until host is reset or replaced.
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        host->show();
        return page;
    }

    AppButton *button(const char *name) const { return host->findChild<AppButton *>(name); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    const auto &strings() const { return tillStrings().current().enrol; }
    // A failed ASSERT leaves this helper, not the test, which then goes on to its own checks.
    void waitIdle(TillEnrolPage *page) { ASSERT_TRUE(spinUntil([&] { return !page->busy(); })); }
    void shot(const QString &name) const
    {
        // Pending layout and paint events run first, so the picture shows the finished screen. It
        // is saved next to the test program.
        QApplication::processEvents();
        host->grab().save(QCoreApplication::applicationDirPath() + "/" + InBothLanguages::shot(name) + ".png");
    }

    const TestCompany company;
    EnrolmentResponder head{company};
    QTemporaryDir dir;
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    // Mutable because secrets() is const but still has to pass it on.
    mutable Messenger noPlugin;
    std::unique_ptr<QWidget> host;
    std::optional<DeviceEnrolment> enrolled;
    int afterEnrols = 0;
};

TEST_P(TillEnrolment, APastedCodeWithSpacesAndLineBreaksEnrolsTheTill)
{
    auto *page = showPage();
    shot("till-enrol");
    auto *field = host->findChild<AppField *>("till-enrol-code");
    // White space alone does not count as a code, so the connect button stays disabled.
    field->setText(" \n\t ");
    EXPECT_FALSE(button("till-enrol-connect")->isEnabled());
    field->setText("  \n" + head.codeText() + "\n  ");
    ASSERT_TRUE(button("till-enrol-connect")->isEnabled());

    QTest::mouseClick(button("till-enrol-connect"), Qt::LeftButton);
    // Checked before the event loop runs again, so this sees the state the click itself sets: both
    // ways of starting a second enrolment have to wait.
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(button("till-enrol-scan")->isEnabled());
    waitIdle(page);

    EXPECT_EQ(page->errorText(), QString());
    EXPECT_EQ(afterEnrols, 1);
    ASSERT_TRUE(enrolled);
    EXPECT_EQ(enrolled->certificate().device, kTerminal);
    EXPECT_EQ(enrolled->certificate().role, DeviceRole::staff);
    // The enrolment handed back must be the same one a later start will find in the keychain.
    EXPECT_EQ(runTask(secrets().enrolment()), enrolled);
    // The unenrolled till's database went; another file in the folder did not.
    EXPECT_EQ(files(), QStringList{"till-other.db"});
}

TEST_P(TillEnrolment, AQrImageOfTheCodeThroughTheCameraEnrolsTheTill)
{
    auto *page = showPageScanning(testing::qrImage(head.codeText()));
    QTest::mouseClick(button("till-enrol-scan"), Qt::LeftButton);
    // Being idle is not enough, since the page is also idle before a frame has been read; the
    // count shows that the enrolment has finished.
    ASSERT_TRUE(spinUntil([&] { return afterEnrols == 1 && !page->busy(); }));
    EXPECT_EQ(page->errorText(), QString());
    ASSERT_TRUE(enrolled);
    EXPECT_EQ(runTask(secrets().enrolment()), enrolled);
    EXPECT_EQ(files(), QStringList{"till-other.db"});
}

TEST_P(TillEnrolment, AQrImageOfAnythingElseIsNotACode)
{
    auto *page = showPageScanning(testing::qrImage("hello"));
    QTest::mouseClick(button("till-enrol-scan"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !page->errorText().isEmpty() && !page->busy(); }));
    EXPECT_EQ(page->errorText(), strings().notACode);
    // The text is refused as soon as it is read, so not even a device key has been made.
    EXPECT_EQ(storedKeys(*store), QStringList{});
    EXPECT_EQ(files().size(), 4);
}

// Drives one failure after another through the scan button. keyMade records how far each got: a
// code refused on reading leaves an empty keychain, while a failure at the Head comes after the
// device key was made and leaves that one entry, without an enrolment.
TEST_P(TillEnrolment, TellsEachFailureApartAndKeepsNothingOfACodeItRefuses)
{
    const struct {
        const char *name;
        std::function<QString(EnrolmentResponder &)> code;
        QString expected;
        bool keyMade;
    } cases[] = {
        {"not a code", [](EnrolmentResponder &) { return QStringLiteral("hello"); }, strings().notACode, false},
        {"member code",
         [](EnrolmentResponder &h) {
             // The role must be changed before codeText() is called, so that the code is made from
             // the changed grant.
             h.grant.role = DeviceRole::member;
             return h.codeText();
         },
         strings().notATill, false},
        {"refused",
         [](EnrolmentResponder &h) {
             h.faults.wrongHeadKey = true;
             return h.codeText();
         },
         strings().refused, true},
        {"unreachable",
         [](EnrolmentResponder &h) {
             // The code itself is good here; it merely names a port where nothing listens.
             h.grant.addrs = {local(closedPort())};
             return h.codeText();
         },
         strings().unreachable, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh keychain for each case; otherwise a key made in an earlier case would show up in
        // the list of entries.
        store = std::make_shared<MemorySecureStore>();
        // Replacing the window destroys the previous case's page, so the lookups by object name
        // find the current one.
        host = testing::themedWindow(QSize(560, 640));
        // Each case gets its own responder, so a changed grant or an injected fault does not reach
        // the next case.
        EnrolmentResponder responder(company);
        responder.grant.addrs = {local(responder.listen())};
        const QString code = c.code(responder);
        // Scanned codes go straight to the enrolment; the field keeps what it had.
        auto *page = showPage(code);
        QTest::mouseClick(button("till-enrol-scan"), Qt::LeftButton);
        waitIdle(page);
        EXPECT_EQ(page->errorText(), c.expected);
        EXPECT_EQ(host->findChild<StyledText *>("till-enrol-error")->text(), c.expected);
        EXPECT_EQ(host->findChild<AppField *>("till-enrol-code")->text(), QString());
        EXPECT_EQ(storedKeys(*store), c.keyMade ? QStringList{"pos.local.device_key"} : QStringList{});
        EXPECT_EQ(afterEnrols, 0);
        EXPECT_EQ(files().size(), 4);
        if (QString(c.name) == "member code")
            shot("till-enrol-error");
    }
}

TEST_P(TillEnrolment, HasNoScanButtonWithoutAScanner)
{
    showPage(std::nullopt, false);
    EXPECT_EQ(button("till-enrol-scan"), nullptr);
}

// Parameterised tests run only once they are instantiated; this does so for the two languages.
KUVRA_BOTH_LANGUAGES(TillEnrolment);

TEST(TillEnrolAppTest, TheEnrolmentScreenBehindTheScreenLockCompletesWithTheEnrolment)
{
    // This test has no fixture behind it, so it registers the fonts itself before a window is
    // built.
    registerAppFonts();
    const TestCompany company;
    EnrolmentResponder head(company);
    head.grant.addrs = {local(head.listen())};
    QTemporaryDir dir;
    auto store = std::make_shared<MemorySecureStore>();
    Messenger noPlugin;
    const TillSecrets secrets(store, HardwareSigilbox(Sigilbox(noPlugin)));

    TillEnrolApp app = showTillEnrolApp(kTerminal, secrets, Sigilbox(noPlugin), dir.path());
    EXPECT_EQ(app.window->windowTitle(), "Kuvra Work");
    auto *locked = app.window->findChild<RequireScreenLock *>();
    ASSERT_NE(locked, nullptr);
    // The enrolment page is the child of the screen lock, which shows that the lock stands in
    // front of it.
    auto *page = qobject_cast<TillEnrolPage *>(locked->child());
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<AppButton *>("till-enrol-scan"), nullptr);
    // The task must still be open here, so that its completion below can be put down to the
    // enrolment.
    EXPECT_FALSE(app.enrolled.isDone());

    // Starts the enrolment directly with the code instead of through the field and button, which
    // the tests above cover.
    runTask(page->connectWith(head.codeText()));
    const DeviceEnrolment enrolment = runTask(app.enrolled.wait());
    EXPECT_EQ(enrolment.certificate().device, kTerminal);
    EXPECT_EQ(runTask(secrets.enrolment()), enrolment);
}

TEST(NotATillCodeTest, NamesTheRole)
{
    EXPECT_STREQ(NotATillCode(DeviceRole::member).what(), "NotATillCode: a code for a member, not a till");
    EXPECT_EQ(NotATillCode(DeviceRole::owner).role(), DeviceRole::owner);
}

} // namespace
} // namespace kuvra
