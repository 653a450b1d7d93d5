// One Kuvra Work per user: a second start of the built program, while the first holds a till's
// folder, hands over to the first and ends before it opens anything.
#include "kuvra_app/person/link_inbox.h"
#include "kuvra_app/till/run_till.h"

#include "support/run_task.h"
#include "sync/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::spinUntil;

// The program as the build made it, beside this test's own folder.
QString builtProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath("../linux/runner/kuvra-work");
}

TEST(OneProgram, ASecondStartHandsOverToTheFirstAndEndsWithoutOpeningTheTill)
{
    const QString program = builtProgram();
    ASSERT_TRUE(QFile::exists(program)) << "build kuvra-work first: " << program.toStdString();

    QTemporaryDir work;
    const QString runtime = work.filePath("run");
    const QString data = work.filePath("data");
    const QString home = work.filePath("home");
    ASSERT_TRUE(QDir().mkpath(runtime) && QDir().mkpath(home));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // The first start: its inbox in the user's runtime folder, and the till it opened.
    LinkStart first = startLinkInbox({"kuvra-work"}, runtime + "/kuvra-work.links");
    ASSERT_FALSE(first.handedOver);
    ASSERT_TRUE(first.inbox->listening());
    int asked = 0;
    QObject::connect(first.inbox.get(), &LinkInbox::forwardAsked, [&] { ++asked; });
    const std::unique_ptr<QLockFile> till = holdTillFolder(data);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("HOME", home);
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_CACHE_HOME", home + "/.cache");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(program, {});
    const bool ended = spinUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(20));
    if (!ended) {
        second.kill();
        second.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the second start kept running:\n" << second.readAll().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    ASSERT_TRUE(spinUntil([&] { return asked == 1; }));

    // It opened nothing of its own, and the till stays with the first.
    EXPECT_FALSE(QDir(home + "/.local/share").exists());
    EXPECT_THROW(holdTillFolder(data), StateError);
}

TEST(OneProgram, ATillFolderIsHeldByOneProgramAtATime)
{
    QTemporaryDir work;
    const QString folder = work.filePath("till");
    {
        const std::unique_ptr<QLockFile> held = holdTillFolder(folder);
        try {
            holdTillFolder(folder);
            ADD_FAILURE() << "the till's folder was held twice";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), "This till is already open in another Kuvra Work");
        }
    }
    // Once the first lets go, the next start holds it.
    EXPECT_NE(holdTillFolder(folder), nullptr);
}

} // namespace
} // namespace kuvra
