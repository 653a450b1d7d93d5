// Join links: the launch link, later links and a second start handing its link to the first.
#include "person/join_links.h"
#include "person/link_inbox.h"

#include "sync/detach.h"
#include "sync/join_link.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::runTask;
using testing::spinUntil;

const QString kCode = QStringLiteral(R"({"v":1,"h":"127.0.0.1:7474","r":"member","t":"c2VjcmV0"})");

// A deep-link service whose launch link cannot be read.
class BrokenLinks final : public DeepLinks {
public:
    QCoro::Task<std::optional<QUrl>> initialLink() override
    {
        throw std::runtime_error("No link service");
        co_return std::nullopt;
    }
    std::shared_ptr<Broadcast<QUrl>> laterLinks() override { return links; }
    std::shared_ptr<Broadcast<QUrl>> links = std::make_shared<Broadcast<QUrl>>();
};

// Keeps every event of events in into, for as long as the broadcast lasts.
template<typename T>
void collect(const std::shared_ptr<Broadcast<T>> &events, QList<T> &into)
{
    auto listener = std::make_shared<typename Broadcast<T>::Listener>(events->listen());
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
        auto inbox = std::make_shared<LinkInbox>(c.launch, QStringLiteral("unused"));
        EXPECT_EQ(runTask(JoinLinks::listen(inbox)).code, c.code) << c.name;
    }

    auto broken = std::make_shared<BrokenLinks>();
    const JoinLinks links = runTask(JoinLinks::listen(broken));
    EXPECT_EQ(links.code, std::nullopt);
    QStringList codes;
    collect(links.codes, codes);
    broken->links->publish(QUrl("https://example.com/"));
    broken->links->publish(QUrl("https://kuvra.work/join#%%%"));
    broken->links->publish(link);
    ASSERT_TRUE(spinUntil([&] { return !codes.isEmpty(); }));
    spinUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(codes, QStringList{kCode});
}

// Run as a second start of the program by the test below: hands its link to the first.
TEST(SecondStart, HandsItsLinkOver)
{
    const QString name = qEnvironmentVariable("KUVRA_TEST_LINK_INBOX");
    if (name.isEmpty())
        GTEST_SKIP() << "only as the second start";
    const LinkStart start = startLinkInbox({"kuvra-work", joinLink(kCode).toString()}, name);
    EXPECT_TRUE(start.handedOver);
    EXPECT_EQ(start.inbox, nullptr);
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

    EXPECT_FALSE(handOver(QUrl("https://kuvra.work/join#" + QString(9000, 'a')), name));
    QLocalSocket flood;
    flood.connectToServer(name);
    ASSERT_TRUE(flood.waitForConnected(1000));
    flood.write(QByteArray(LinkInbox::maxLinkBytes + 10, 'x'));
    flood.flush();
    ASSERT_TRUE(spinUntil([&] { return flood.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(handOver(QUrl("https://kuvra.work/join#abc"), name));
    ASSERT_TRUE(spinUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QUrl>{QUrl("https://kuvra.work/join#abc")});

    // A second inbox on the same socket does not take it over from a running one.
    LinkInbox other(std::nullopt, name);
    EXPECT_FALSE(other.listen());
}

TEST(JoinRelay, IsASecureWebSocketAddress)
{
    EXPECT_EQ(joinRelay().scheme(), "wss");
    EXPECT_FALSE(joinRelay().host().isEmpty());
}

} // namespace
} // namespace kuvra
