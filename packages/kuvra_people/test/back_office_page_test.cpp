/*
 * Drives BackOfficePage against a test Head, first with a recording web view in place of the
 * browser and then with Qt WebEngine. PageRig gives the page a factory for FakeWeb, which writes
 * to a FakeWebLog that the test shares, so the test can steer the cookie step and read the calls
 * even after the view is gone. Starting the page is asynchronous, so the tests spin the event loop
 * until a state is reached. In the WebEngine test the loaded page reports through its title, which
 * is how the test sees that the bridge and the notices work.
 */
#include "kuvra_people/ui/back_office_page.h"

#include "people_rig.h"

#include "support/run_task.h"
#include "support/screen_test_support.h"

#include <QTcpSocket>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <QApplication>

namespace kuvra {
namespace {

using people_test::PeopleRig;
using testing::spinUntil;

// A web view that records what the page asks of it, in order.
struct FakeWebLog {
    QStringList steps;
    QList<QUrl> loads;
    // failCookie makes setCookie throw, which fails the start; holdCookie keeps it waiting, which
    // freezes the start halfway.
    bool failCookie = false;
    bool holdCookie = false;
    // The rule the page passed to setNavigation; a test calls it to ask whether an address may
    // load.
    BackOfficeWeb::Navigation allow;
    std::function<void(const QString &)> channel;
    QUrl url;
    int made = 0;
};

class FakeWeb final : public BackOfficeWeb {
public:
    explicit FakeWeb(std::shared_ptr<FakeWebLog> log) : log_(std::move(log)) { ++log_->made; }

    QCoro::Task<void> setCookie(QString name, QString value, QString domain, QString path) override
    {
        // The coroutine keeps its own share of the log, because the page may destroy this object
        // while the loop below is suspended, and log_ would be gone with it.
        const auto log = log_;
        // The value is logged by its length, so that the expected steps can be a fixed list.
        log->steps.append(QStringLiteral("cookie %1 %2 %3 %4").arg(name, QString::number(value.size()), domain, path));
        // Waits 5 ms at a time without blocking the event loop, so the test can close the page or
        // clear the flag meanwhile.
        while (log->holdCookie)
            co_await sleepFor(Clock::system(), std::chrono::milliseconds(5));
        if (log->failCookie)
            throw StateError("No cookie store");
    }
    QWidget *createController() override
    {
        log_->steps.append("controller");
        return new QWidget();
    }
    void allowJavaScript() override { log_->steps.append("javascript"); }
    void setNavigation(Navigation allow, std::function<void()>) override
    {
        log_->steps.append("navigation");
        log_->allow = std::move(allow);
    }
    void addChannel(const QString &name, std::function<void(const QString &)> receive) override
    {
        log_->steps.append("channel " + name);
        log_->channel = std::move(receive);
    }
    void load(const QUrl &url) override
    {
        // steps gets the path alone, as the origin is known only once the proxy runs; loads keeps
        // the whole address.
        log_->steps.append("load " + url.path());
        log_->loads.append(url);
        log_->url = url;
    }
    QUrl currentUrl() const override { return log_->url; }
    bool canGoBack() const override { return false; }
    void goBack() override {}
    void runScript(const QString &) override {}

private:
    std::shared_ptr<FakeWebLog> log_;
};

// The page from make() is given &target, and its web factory captures this rig, so a test declares
// the rig before the page and the page is destroyed first.
struct PageRig {
    PeopleRig people;
    std::shared_ptr<FakeWebLog> log = std::make_shared<FakeWebLog>();
    ConsoleTargetValue target{std::nullopt};
    std::shared_ptr<PhoneApprovalBackend> backend =
        std::make_shared<PhoneApprovalBackend>(people.state(), people.link, nullptr);

    std::unique_ptr<BackOfficePage> make()
    {
        BackOfficePage::Options options;
        options.web = [this] { return std::make_unique<FakeWeb>(log); };
        return std::make_unique<BackOfficePage>(people.link, backend, &target, options);
    }
};

TEST(BackOfficePage, OpensInOrderAndFollowsTargets)
{
    PageRig rig;
    auto page = rig.make();
    ASSERT_TRUE(spinUntil([&] { return page->state() == BackOfficePage::State::showing; }));
    // The order matters: the cookie has to be there for the first request, and the navigation rule
    // and the channel before any page can run.
    EXPECT_EQ(rig.log->steps, (QStringList{"cookie kuvra_shell 43 127.0.0.1 /", "controller", "javascript",
                                           "navigation", "channel KuvraShell", "load /head/"}));
    EXPECT_TRUE(page->proxy()->isOwn(rig.log->loads.front()));
    // The page's own address passes and a foreign one with the same flag is refused. about:blank
    // passes with the flag false; it is the address of the iframe in consoleHtml.
    EXPECT_TRUE(rig.log->allow(rig.log->loads.front(), true));
    EXPECT_FALSE(rig.log->allow(QUrl("https://example.com/"), true));
    EXPECT_TRUE(rig.log->allow(QUrl("about:blank"), false));

    // Three targets add two loads to the first one, 1 + 2 = 3: the same path loads again because
    // its number differs, and the target with a foreign origin is dropped. The count is checked
    // without spinning, so the loads happen inside setValue.
    rig.target.setValue(ConsoleTarget{1, "/head/orders?id=3"});
    rig.target.setValue(ConsoleTarget{2, "/head/orders?id=3"});
    rig.target.setValue(ConsoleTarget{3, "https://evil.example/head/"});
    ASSERT_EQ(rig.log->loads.size(), 3);
    EXPECT_EQ(rig.log->loads[1].toString(), page->proxy()->origin().toString() + "/head/orders?id=3");
    EXPECT_EQ(rig.log->loads[2], rig.log->loads[1]);
}

TEST(BackOfficePage, RetryKeepsTheProxy)
{
    PageRig rig;
    rig.log->failCookie = true;
    auto page = rig.make();
    // The page needs a size and must be shown for the click on the retry button to land.
    page->resize(400, 400);
    page->show();
    ASSERT_TRUE(spinUntil([&] { return page->state() == BackOfficePage::State::failed; }));
    ShellProxy *first = page->proxy();
    const QString secret = first->secret();
    rig.log->failCookie = false;
    auto *retry = page->findChild<QWidget *>("backOfficeRetry");
    ASSERT_NE(retry, nullptr);
    // A target that arrives while the page has failed loads nothing yet, but it is kept: after the
    // retry /head/x is loaded.
    rig.target.setValue(ConsoleTarget{1, "/head/x"});
    EXPECT_EQ(rig.log->loads.size(), 0);
    // A tap on "Try again".
    testing::clickOn(page.get(), "backOfficeRetry");
    ASSERT_TRUE(spinUntil([&] { return page->state() == BackOfficePage::State::showing; }));
    EXPECT_EQ(page->proxy(), first);
    EXPECT_EQ(page->proxy()->secret(), secret);
    EXPECT_EQ(rig.log->loads.back().path(), "/head/x");
}

TEST(BackOfficePage, ClosedWhileStartingClosesItsProxy)
{
    PageRig rig;
    // Stops the start at a point where the proxy already exists and the cookie step has not
    // finished.
    rig.log->holdCookie = true;
    auto page = rig.make();
    ASSERT_TRUE(spinUntil([&] { return page->proxy() != nullptr; }));
    // Read before the reset, since the proxy goes away with the page.
    const quint16 port = page->proxy()->port();
    page.reset();
    rig.log->holdCookie = false;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A refused connection brings the socket back to UnconnectedState. Were the proxy still
    // listening, the socket would stay connected and the wait would run out after 5 seconds.
    EXPECT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, std::chrono::seconds(5)));
}

} // namespace
} // namespace kuvra

namespace kuvra {
namespace {

// The console as the test Head serves it: it asks this device to decide, shows the reply in its
// title and listens to the change notices.
const char *consoleHtml = R"(<!DOCTYPE html><html><head><title>start</title></head><body>
<iframe src="about:blank"></iframe>
<script>
window.kuvraShellReply = function (id, result) { document.title = 'reply:' + id + ':' + (result.code || 'ok'); };
KuvraShell.postMessage(JSON.stringify({id: 'ask-1', type: 'decide', request: 'req-1', input: {action: 'approved'}}));
var events = new EventSource('/head/api/changes');
events.addEventListener('changed', function (e) { document.title = 'changed:' + JSON.parse(e.data).topics.join(','); });
</script></body></html>)";

TEST(BackOfficeWebEngine, ShowsTheConsoleWithItsBridgeAndNotices)
{
    // Chromium's sandbox cannot run as root, as CI does; these switches hold for this process only.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The engine reads its flags when it starts, so they must be set before the first web view is
    // made.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    PeopleRig people;
    // Answers the page /head/ and gives an error for any other path, so the console in the view
    // comes from here. The body travels as base64 text inside the JSON result.
    people.answers["console.fetch"] = [](const testing::ReceivedCall &call) {
        if (call.arguments.value("path", "") != "/head/")
            return testing::CallAnswer::withError("unknown", "No such page");
        return testing::CallAnswer::withResult(
            {{"status", 200},
             {"headers", {{"content-type", "text/html; charset=utf-8"}}},
             {"body", QByteArray(consoleHtml).toBase64().toStdString()}});
    };
    ConsoleTargetValue target{std::nullopt};
    auto backend = std::make_shared<PhoneApprovalBackend>(people.state(), people.link, nullptr);
    BackOfficePage page(people.link, backend, &target);
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(spinUntil([&] { return page.state() == BackOfficePage::State::showing; }, std::chrono::seconds(30)));
    auto *view = page.findChild<QWebEngineView *>();
    ASSERT_NE(view, nullptr);
    // The first load passed the cookie check, and the ask was answered: this phone has no key.
    ASSERT_TRUE(spinUntil([&] { return view->title() == "reply:ask-1:forbidden"; }, std::chrono::seconds(30)))
        << view->title().toStdString();
    // The page's EventSource must be open before the notice is sent, or nobody would be listening
    // and the title would not change.
    ASSERT_TRUE(spinUntil([&] { return page.proxy()->openStreams() == 1; }, std::chrono::seconds(30)));
    people.head.nextConnection().sendChanged({"approval"});
    EXPECT_TRUE(spinUntil([&] { return view->title() == "changed:approval"; }, std::chrono::seconds(30)))
        << view->title().toStdString();

    // A foreign page is not loaded in the main frame.
    const QUrl before = view->url();
    page.web()->load(QUrl("http://192.0.2.1/"));
    // The condition is always false, so this spins for the full 300 ms and gives a wrongly allowed
    // load time to change the address.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(view->url(), before);
    EXPECT_TRUE(page.proxy()->isOwn(view->url()));
}

} // namespace
} // namespace kuvra
