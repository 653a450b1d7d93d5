// Join links: the launch link, later links and a second start handing its link to the first.
#include "person/join_links.h"
#include "person/link_inbox.h"

#include "sync/detach.h"
#include "sync/join_link.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <iostream>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kuvra {
namespace {

using testing::runTask;
using testing::spinUntil;

// The tests compare this text whole after it has gone into a link and come out again, so any
// change to its spacing or key order on the way would fail them.
const QString kCode = QStringLiteral(R"({"v":1,"h":"127.0.0.1:7474","r":"member","t":"c2VjcmV0"})");

// A deep-link service whose launch link cannot be read.
class BrokenLinks final : public DeepLinks {
public:
    QCoro::Task<std::optional<QUrl>> initialLink() override
    {
        throw std::runtime_error("No link service");
        // This line is not reached, but it makes the function a coroutine, so the exception comes
        // out where the task is awaited instead of at the call.
        co_return std::nullopt;
    }
    // Hands out the same broadcast the test publishes on, so later links go on working although
    // the launch link fails.
    std::shared_ptr<Broadcast<QUrl>> laterLinks() override { return links; }
    std::shared_ptr<Broadcast<QUrl>> links = std::make_shared<Broadcast<QUrl>>();
};

// Keeps every event of events in into, for as long as the broadcast lasts.
template<typename T>
void collect(const std::shared_ptr<Broadcast<T>> &events, QList<T> &into)
{
    // The listener is registered here, before the coroutine starts, so an event published right
    // after collect() returns is not missed.
    auto listener = std::make_shared<typename Broadcast<T>::Listener>(events->listen());
    // Everything goes in as parameters, which are copied into the coroutine's frame; captures
    // would be gone with the temporary lambda at the first suspension. The list is passed as a
    // pointer and must live as long as the coroutine writes to it.
    detach([](std::shared_ptr<typename Broadcast<T>::Listener> l, QList<T> *out) -> QCoro::Task<void> {
        while (true) {
            auto next = l->next();
            const std::optional<T> code = co_await next;
            if (!code)
                co_return;
            out->append(*code);
        }
    }(listener, &into), "collecting");
}

TEST(JoinLinks, TheLaunchLinkAndLaterLinksGiveTheirCodesAndOtherLinksNothing)
{
    const QUrl link = joinLink(kCode);
    // linkIn() takes the program's arguments with the program name first, and gives none when
    // there is no argument or the argument is a file path.
    EXPECT_EQ(LinkInbox::linkIn({"kuvra-work", link.toString()}), link);
    EXPECT_EQ(LinkInbox::linkIn({"kuvra-work"}), std::nullopt);
    EXPECT_EQ(LinkInbox::linkIn({"kuvra-work", "/home/ana/file.txt"}), std::nullopt);

    struct Case {
        const char *name;
        std::optional<QUrl> launch;
        std::optional<QString> code;
    };
    for (const Case &c : {Case{"join link", link, kCode}, Case{"foreign link", QUrl("https://example.com/join"), {}},
                          Case{"no link", std::nullopt, {}}}) {
        // The launch link goes in through the constructor, so these cases need no socket and the
        // name plays no part.
        auto inbox = std::make_shared<LinkInbox>(c.launch, QStringLiteral("unused"));
        EXPECT_EQ(runTask(JoinLinks::listen(inbox)).code, c.code) << c.name;
    }

    auto broken = std::make_shared<BrokenLinks>();
    // A launch link that throws counts as no launch code, and listening goes on.
    const JoinLinks links = runTask(JoinLinks::listen(broken));
    EXPECT_EQ(links.code, std::nullopt);
    QStringList codes;
    collect(links.codes, codes);
    // The two links without a usable code go first, so a list holding just the one code shows that
    // they were dropped and not merely late.
    broken->links->publish(QUrl("https://example.com/"));
    broken->links->publish(QUrl("https://kuvra.work/join#%%%"));
    broken->links->publish(link);
    ASSERT_TRUE(spinUntil([&] { return !codes.isEmpty(); }));
    // This wait is meant to run out: its condition is never true, so the loop spins for 30 ms and
    // gives a wrongly accepted link time to show.
    spinUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(codes, QStringList{kCode});
}

// Run as a second start of the program by the test below: hands its link to the first.
TEST(SecondStart, HandsItsLinkOver)
{
    // The variable both names the first start's socket and marks this process as the second start;
    // in an ordinary run it is unset and the test is skipped.
    const QString name = qEnvironmentVariable("KUVRA_TEST_LINK_INBOX");
    if (name.isEmpty())
        GTEST_SKIP() << "only as the second start";
    const LinkStart start = startLinkInbox({"kuvra-work", joinLink(kCode).toString()}, name);
    EXPECT_TRUE(start.handedOver);
    // A start that has handed over gets no inbox, as it has nothing left to listen for.
    EXPECT_EQ(start.inbox, nullptr);
}

// Run as a second start without a link by the test below: asks the first to come forward.
TEST(SecondStart, WithoutALinkAsksTheFirstForward)
{
    const QString name = qEnvironmentVariable("KUVRA_TEST_LINK_INBOX");
    if (name.isEmpty())
        GTEST_SKIP() << "only as the second start";
    const LinkStart start = startLinkInbox({"kuvra-work"}, name);
    // handedOver is true here too, although there was no link: it means that the first start took
    // the request and this one can end.
    EXPECT_TRUE(start.handedOver);
    EXPECT_EQ(start.inbox, nullptr);
}

TEST(LinkInbox, ASecondStartWithoutALinkBringsTheFirstForwardAndEnds)
{
    QTemporaryDir folder;
    // A socket in a temporary folder keeps the test away from a copy of the program that is really
    // running.
    const QString name = folder.filePath("links");
    LinkStart first = startLinkInbox({"kuvra-work"}, name);
    ASSERT_FALSE(first.handedOver);
    ASSERT_TRUE(first.inbox->listening());
    QMainWindow window;
    window.show();
    // Minimised first, so that bringForward() has a state to undo.
    window.setWindowState(Qt::WindowMinimized);
    int asked = 0;
    QObject::connect(first.inbox.get(), &LinkInbox::forwardAsked, [&] {
        ++asked;
        bringForward();
    });
    QList<QUrl> links;
    // Listens for links as well, to show that a request to come forward does not arrive as one.
    collect(first.inbox->laterLinks(), links);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KUVRA_TEST_LINK_INBOX", name);
    second.setProcessEnvironment(environment);
    // The test program starts itself again, and the filter picks just the test that plays the
    // second start without a link.
    second.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SecondStart.WithoutALink*"});
    // The event loop must keep turning while the other process runs, because the inbox in this
    // process needs it to take the connection; a blocking wait would leave the second start
    // without an answer.
    ASSERT_TRUE(spinUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().toStdString();
    ASSERT_TRUE(spinUntil([&] { return asked == 1; }));
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(links.isEmpty());
}

TEST(LinkInbox, ASecondStartHandsItsLinkToTheFirstAndEnds)
{
    QTemporaryDir folder;
    const QString name = folder.filePath("links");
    LinkStart first = startLinkInbox({"kuvra-work"}, name);
    ASSERT_FALSE(first.handedOver);
    ASSERT_TRUE(first.inbox->listening());
    const JoinLinks links = runTask(JoinLinks::listen(first.inbox));
    EXPECT_EQ(links.code, std::nullopt);
    QStringList codes;
    collect(links.codes, codes);

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KUVRA_TEST_LINK_INBOX", name);
    second.setProcessEnvironment(environment);
    // This filter runs both second-start tests in one process, so the first start gets a link and
    // also a bare request to come forward; the codes must still hold a single entry.
    second.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SecondStart.*"});
    ASSERT_TRUE(spinUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().toStdString();
    ASSERT_TRUE(spinUntil([&] { return !codes.isEmpty(); }));
    EXPECT_EQ(codes, QStringList{kCode});

    // Once the first has ended, a start with a link keeps it as its own launch link.
    first.inbox.reset();
    const LinkStart later = startLinkInbox({"kuvra-work", joinLink(kCode).toString()}, name);
    EXPECT_FALSE(later.handedOver);
    ASSERT_TRUE(later.inbox->listening());
    EXPECT_EQ(runTask(JoinLinks::listen(later.inbox)).code, kCode);
}

TEST(LinkInbox, OversizedOrBrokenHandOversAreDropped)
{
    QTemporaryDir folder;
    const QString name = folder.filePath("links");
    LinkInbox inbox(std::nullopt, name);
    ASSERT_TRUE(inbox.listen());
    QList<QUrl> received;
    collect(inbox.laterLinks(), received);

    // handOver() itself reports failure for a link of more than 9000 characters.
    EXPECT_FALSE(handOver(QUrl("https://kuvra.work/join#" + QString(9000, 'a')), name));
    QLocalSocket flood;
    flood.connectToServer(name);
    ASSERT_TRUE(flood.waitForConnected(1000));
    // Writes to the socket directly, past handOver(), so that the receiving side meets ten bytes
    // more than its limit.
    flood.write(QByteArray(LinkInbox::maxLinkBytes + 10, 'x'));
    flood.flush();
    // The client does not close the connection, so reaching this state means that the inbox
    // dropped it.
    ASSERT_TRUE(spinUntil([&] { return flood.state() == QLocalSocket::UnconnectedState; }));
    // A proper link still gets through after the flood, and it is the only one received.
    EXPECT_TRUE(handOver(QUrl("https://kuvra.work/join#abc"), name));
    ASSERT_TRUE(spinUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QUrl>{QUrl("https://kuvra.work/join#abc")});

    // A second inbox on the same socket does not take it over from a running one.
    LinkInbox other(std::nullopt, name);
    EXPECT_FALSE(other.listen());
}

// Sets an environment variable, or unsets it for none, until it goes.
class ScopedVariable {
public:
    // The old value is read in the initialiser list, before the body changes the variable. An
    // unset variable is kept apart from an empty one, so the destructor restores exactly what was
    // there. The name is kept as a bare pointer and must outlive the object, as a string literal
    // does.
    ScopedVariable(const char *name, const std::optional<QString> &value)
        : name_(name), before_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (before_)
            qputenv(name_, *before_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    std::optional<QByteArray> before_;
};

// Another user's id, for folders that must not count as this user's own.
constexpr uint kOtherUser = 65534;

TEST(LinkInbox, TheSocketLiesInAFolderOnlyThisUserReaches)
{
    // The first enum says what XDG_RUNTIME_DIR points at, the second what already lies at the
    // fallback folder's path under TMPDIR, the third where the socket name must end up. For
    // example, a runtime folder with mode 0755 is passed over, so user 1000 gets
    // tmp/kuvra-work-1000/kuvra-work.links.
    enum class Runtime { unset, privateFolder, openFolder, symlink, plainFile, otherUsers };
    enum class Own { absent, openFolder, symlink, otherUsers };
    enum class Expect { runtime, own, none };
    struct Case {
        const char *name;
        Runtime runtime;
        Own own;
        Expect expect;
    };
    const bool root = ::getuid() == 0;
    for (const Case &c : {
             Case{"a private runtime folder", Runtime::privateFolder, Own::absent, Expect::runtime},
             Case{"no runtime folder: a folder of this user's own", Runtime::unset, Own::absent, Expect::own},
             Case{"a runtime path that is a file", Runtime::plainFile, Own::absent, Expect::own},
             Case{"a runtime folder others may enter", Runtime::openFolder, Own::absent, Expect::own},
             Case{"a runtime folder that is a link", Runtime::symlink, Own::absent, Expect::own},
             Case{"another user's runtime folder", Runtime::otherUsers, Own::absent, Expect::own},
             Case{"an own folder others may enter", Runtime::unset, Own::openFolder, Expect::none},
             Case{"an own folder that is a link", Runtime::unset, Own::symlink, Expect::none},
             Case{"an own folder made by another user", Runtime::unset, Own::otherUsers, Expect::none},
         }) {
        SCOPED_TRACE(c.name);
        // Changing a folder's owner takes root, so these cases are reported as skipped for other
        // users.
        if (!root && (c.runtime == Runtime::otherUsers || c.own == Own::otherUsers)) {
            std::cout << "[ SKIPPED  ] " << c.name << ": only root can give a folder to another user\n";
            continue;
        }
        QTemporaryDir work;
        const QString shared = work.filePath("tmp");
        ASSERT_TRUE(QDir().mkpath(shared));
        const QString target = work.filePath("target");
        ASSERT_TRUE(QDir().mkpath(target));
        // The target is private and belongs to this user, so in the symlink cases the link itself
        // is the one reason to refuse the path.
        ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString runtime = work.filePath("run");
        // This must match the path defaultName() builds, user id included, or the prepared folder
        // would not be the one it meets.
        const QString own = shared + QStringLiteral("/kuvra-work-%1").arg(::getuid());

        const auto makeFolder = [](const QString &path, mode_t mode, std::optional<uint> owner) {
            ASSERT_TRUE(QDir().mkpath(path));
            // The mode is set explicitly because the umask cuts down what mkpath() gives: under
            // 022, a wanted 0777 would become 0755.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
            if (owner) {
                ASSERT_EQ(::chown(QFile::encodeName(path).constData(), *owner, *owner), 0);
            }
        };
        switch (c.runtime) {
        case Runtime::unset:
            break;
        case Runtime::privateFolder:
            makeFolder(runtime, 0700, std::nullopt);
            break;
        case Runtime::openFolder:
            makeFolder(runtime, 0755, std::nullopt);
            break;
        case Runtime::symlink:
            ASSERT_TRUE(QFile::link(target, runtime));
            break;
        case Runtime::plainFile: {
            // Opening for writing creates the file, and the end of the block closes it.
            QFile file(runtime);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            break;
        }
        case Runtime::otherUsers:
            makeFolder(runtime, 0700, kOtherUser);
            break;
        }
        switch (c.own) {
        case Own::absent:
            break;
        case Own::openFolder:
            makeFolder(own, 0777, std::nullopt);
            break;
        case Own::symlink:
            ASSERT_TRUE(QFile::link(target, own));
            break;
        case Own::otherUsers:
            makeFolder(own, 0700, kOtherUser);
            break;
        }

        // Both variables hold until the end of this round, so startLinkInbox() below runs under
        // them too, and the next round begins with the old values back.
        const ScopedVariable runtimeVariable("XDG_RUNTIME_DIR",
                                             c.runtime == Runtime::unset ? std::nullopt : std::optional(runtime));
        const ScopedVariable temporary("TMPDIR", shared);
        const std::optional<QString> name = LinkInbox::defaultName();
        switch (c.expect) {
        case Expect::runtime:
            EXPECT_EQ(name, runtime + "/kuvra-work.links");
            break;
        case Expect::own: {
            EXPECT_EQ(name, own + "/kuvra-work.links");
            struct stat status {};
            // lstat() does not follow links, so a link to a suitable folder would fail the
            // directory check below.
            if (::lstat(QFile::encodeName(own).constData(), &status) != 0) {
                ADD_FAILURE() << "no folder of this user's own was made";
                break;
            }
            EXPECT_TRUE(S_ISDIR(status.st_mode));
            EXPECT_EQ(status.st_mode & 0777, 0700u);
            EXPECT_EQ(status.st_uid, ::getuid());
            break;
        }
        case Expect::none:
            EXPECT_EQ(name, std::nullopt);
            // Nothing is handed over or taken through the shared folder instead.
            const LinkStart start = startLinkInbox({"kuvra-work", joinLink(kCode).toString()}, name);
            EXPECT_FALSE(start.handedOver);
            // Without a name the start still gets an inbox, which keeps the launch link but does
            // not listen, so the join code is not lost.
            ASSERT_NE(start.inbox, nullptr);
            EXPECT_FALSE(start.inbox->listening());
            EXPECT_EQ(runTask(JoinLinks::listen(start.inbox)).code, kCode);
            // QDir::System makes the listing include sockets, so one left in the shared folder
            // would appear beside the prepared folder.
            EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                      QStringList{QFileInfo(own).fileName()});
            break;
        }
        // No socket name ever lies in the shared folder itself.
        if (name) {
            // Compares the folder holding the socket; the user's own folder inside the shared one
            // is allowed, the shared one itself is not.
            EXPECT_NE(QFileInfo(*name).absolutePath(), QFileInfo(shared).absoluteFilePath());
        }
    }
}

TEST(JoinRelay, IsASecureWebSocketAddress)
{
    EXPECT_EQ(joinRelay().scheme(), "wss");
    EXPECT_FALSE(joinRelay().host().isEmpty());
}

} // namespace
} // namespace kuvra
