/*
 * Runs the desktop notifier against a fake notification server on the session bus, which records
 * the Notify calls and sends the signals that a click or a closing causes. Tests that expect
 * notices to be shown build the server before the notifier, then click by the ids it answered.
 * Taps come back through a coroutine running beside the test, so the tests spin the event loop
 * until its list has the expected length. The last test puts a lazy notifier in front and holds
 * back the making of the real one with a gate.
 */
#include "person/desktop_notifications.h"
#include "person/lazy_notifier.h"
#include "person/push_notifier.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QVariantMap>

#include <vector>

namespace kuvra {
namespace {

using testing::runTask;
using testing::spinUntil;

// One Notify call as the server received it.
struct NotifyCall {
    QString app;
    // Zero asks for a new notification; another value is the id of the one to replace.
    uint replaces = 0;
    QString icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
    // The id Notify returned for this call, which tests pass to click() and compare with the
    // replaces of later calls.
    uint answered = 0;
};

// A desktop's notification server on the test's private session bus, on a connection of its
// own so that its signals travel through the bus as a real server's do.
class FakeNotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<NotifyCall> calls;
    // Counting from 40 keeps server ids apart from notice ids: notices 11, 12 and 13 of the first
    // test are answered with 40, 41 and 42.
    uint nextId = 40;
    // What GetCapabilities answers; none: the server does not know the call.
    std::optional<QStringList> capabilities = QStringList{"actions", "body", "body-markup", "body-hyperlinks"};

    FakeNotificationServer() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-notifications"))
    {
        // The object is registered before the name, so a caller that sees the service on the bus
        // also finds the object. If either step fails, ok stays false and the test stops at its
        // assertion.
        ok = bus_.registerObject(DesktopNotifications::path, this, QDBusConnection::ExportScriptableSlots)
            && bus_.registerService(DesktopNotifications::service);
    }
    ~FakeNotificationServer() override
    {
        // The name has to be free again afterwards: one test builds a server per case, and another
        // relies on no server being there. A named connection stays open until disconnectFromBus()
        // is called with the same name as in the constructor.
        bus_.unregisterService(DesktopNotifications::service);
        bus_.unregisterObject(DesktopNotifications::path);
        QDBusConnection::disconnectFromBus("fake-notifications");
    }

    void emitSignal(const QString &name, const QList<QVariant> &arguments)
    {
        // The service name also serves as the interface of the signal.
        QDBusMessage message = QDBusMessage::createSignal(DesktopNotifications::path,
                                                          DesktopNotifications::service, name);
        message.setArguments(arguments);
        bus_.send(message);
    }
    void click(uint id) { emitSignal("ActionInvoked", {id, QStringLiteral("default")}); }

    bool ok = false;

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities(const QDBusMessage &message)
    {
        if (!capabilities) {
            // A delayed reply keeps Qt from sending the slot's return value, so the error below is
            // the one answer and the empty list returned afterwards is dropped.
            message.setDelayedReply(true);
            bus_.send(message.createErrorReply(QDBusError::UnknownMethod, "No such method"));
        }
        return capabilities.value_or(QStringList());
    }
    Q_SCRIPTABLE uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        // With replaces 40 the answer is 40 and nextId stays; with replaces 0 the next free id is
        // taken.
        const uint id = replaces != 0 ? replaces : nextId++;
        calls.push_back({app, replaces, icon, summary, body, actions, hints, timeout, id});
        return id;
    }

private:
    QDBusConnection bus_;
};

// Takes every tap of one listener into a list.
QCoro::Task<void> collectTaps(KuvraNotifier::Taps taps, QList<std::optional<QString>> &into)
{
    while (true) {
        auto next = taps.next();
        // Two kinds of empty meet here: an empty outer optional ends the loop, while a tap that
        // leads nowhere is an empty value inside a filled one and is kept. The list is held by
        // reference and must outlive the coroutine.
        const auto tap = co_await next;
        if (!tap)
            co_return;
        into.append(*tap);
    }
}

TEST(DesktopNotifications, ShowsNoticesAndBringsTheirTapsBack)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.ok);
    auto notifier = runTask(PushNotifier::start());
    QList<std::optional<QString>> taps;
    auto collecting = collectTaps(notifier->taps(), taps);
    EXPECT_FALSE(notifier->asked());

    runTask(notifier->show({
        {.body = "Approved", .id = 11, .page = "/head/requests/4", .section = "leave", .title = "Leave"},
        {.body = "", .id = 12, .section = "people", .title = "Moved"},
        {.body = "b", .id = 13, .title = "Bare"},
    }));
    EXPECT_TRUE(notifier->asked());
    ASSERT_EQ(server.calls.size(), 3u);
    const NotifyCall &first = server.calls[0];
    EXPECT_EQ(first.app, "Kuvra Work");
    EXPECT_EQ(first.replaces, 0u);
    EXPECT_EQ(first.summary, "Leave");
    EXPECT_EQ(first.body, "Approved");
    // Actions come as pairs of key and label, and "default" is the key that click() sends back.
    EXPECT_EQ(first.actions, (QStringList{"default", ""}));
    EXPECT_EQ(first.timeout, -1);
    EXPECT_EQ(server.calls[1].body, "");

    // A click brings back the page, else the section, else nothing; other actions and unknown
    // ids bring nothing.
    server.click(server.calls[1].answered);
    server.click(server.calls[0].answered);
    server.click(server.calls[2].answered);
    server.emitSignal("ActionInvoked", {server.calls[0].answered, QStringLiteral("other")});
    server.click(999);
    ASSERT_TRUE(spinUntil([&] { return taps.size() == 3; }));
    // The wait ends at three taps, so events are drained once more to let a stray fourth one
    // arrive before the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(taps, (QList<std::optional<QString>>{"people", "/head/requests/4", std::nullopt}));

    // The same notice shown again replaces its notification; a closed one is not replaced.
    runTask(notifier->show({{.body = "Again", .id = 11, .title = "Leave"}}));
    // Notice 11 was answered with 40 the first time, so the second showing must ask to replace 40.
    EXPECT_EQ(server.calls.back().replaces, server.calls[0].answered);
    server.emitSignal("NotificationClosed", {server.calls[0].answered, 2u});
    // One more round trip to the server lets the notifier take in the closing first.
    runTask(notifier->show({{.body = "Other", .id = 77, .title = "Other"}}));
    runTask(notifier->show({{.body = "Third", .id = 11, .title = "Leave"}}));
    EXPECT_EQ(server.calls.back().replaces, 0u);
    EXPECT_EQ(runTask(notifier->pushToken()), std::nullopt);
}

TEST(DesktopNotifications, TheBodyIsPlainTextWhereTheServiceReadsMarkup)
{
    const QString hostile = R"(Pay <a href="https://pay.example/">here</a> & <b>now</b> &lt;)";
    // Only &, < and > are turned; quotes stay. Text that already reads &lt; becomes &amp;lt;, so
    // it is shown as it was written.
    const QString escaped = R"(Pay &lt;a href="https://pay.example/"&gt;here&lt;/a&gt; &amp; &lt;b&gt;now&lt;/b&gt; &amp;lt;)";
    struct Case {
        const char *name;
        std::optional<QStringList> capabilities;
        QString body;
    };
    // With no capabilities the server answers with an error, and the body is then escaped as if
    // markup were read.
    const std::vector<Case> cases = {
        {"a service that reads markup", QStringList{"body", "body-markup"}, escaped},
        {"a service that does not say", std::nullopt, escaped},
        {"a service that shows the body as it is", QStringList{"body", "actions"}, hostile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeNotificationServer server;
        ASSERT_TRUE(server.ok);
        server.capabilities = c.capabilities;
        DesktopNotifications notifications;
        runTask(notifications.show(1, "<b>Leave</b> & more", hostile, std::nullopt));
        runTask(notifications.show(2, "Plain", "", std::nullopt));
        ASSERT_EQ(server.calls.size(), 2u);
        EXPECT_EQ(server.calls[0].body.toStdString(), c.body.toStdString());
        // The summary is plain text for every service.
        EXPECT_EQ(server.calls[0].summary, "<b>Leave</b> & more");
        EXPECT_EQ(server.calls[1].body, "");
    }
}

TEST(DesktopNotifications, ABackgroundNotifierNeverAsksAndShowingFailsWithoutAServer)
{
    // No fake server is built here, so nothing answers on the service name and show() ends in a
    // StateError.
    auto notifier = runTask(PushNotifier::start({.background = true}));
    EXPECT_THROW(runTask(notifier->show({{.body = "b", .id = 1, .title = "t"}})), StateError);
    EXPECT_FALSE(notifier->asked());
}

TEST(LazyNotifier, TwoRacingFirstUsersMakeOneNotifier)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.ok);
    int made = 0;
    // The real notifier is not ready until the test opens the gate, so both users wait for it.
    SharedResult<void> gate;
    // The gate is copied into the lambda yet opened through the test's own variable, so both must
    // share one result. The count rises before the wait, so a second making would show while the
    // gate is still closed.
    LazyNotifier lazy([&made, gate]() -> QCoro::Task<std::shared_ptr<KuvraNotifier>> {
        ++made;
        auto opened = gate.wait();
        co_await opened;
        auto starting = PushNotifier::start();
        co_return co_await starting;
    });
    QList<std::optional<QString>> taps;
    auto collecting = collectTaps(lazy.taps(), taps);
    bool shown = false;
    // A named coroutine lambda: its captures must outlive the coroutine.
    const auto showOne = [&]() -> QCoro::Task<void> {
        auto show = lazy.show({{.body = "b", .id = 5, .section = "leave", .title = "t"}});
        co_await show;
        shown = true;
    };
    auto showing = showOne();
    // Both users have asked by now; the notice must still be waiting.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
    EXPECT_EQ(made, 1);
    gate.setValue();
    ASSERT_TRUE(spinUntil([&] { return shown; }));
    EXPECT_EQ(made, 1);
    // The notice that waited for the gate is delivered once.
    ASSERT_EQ(server.calls.size(), 1u);

    server.click(server.calls[0].answered);
    ASSERT_TRUE(spinUntil([&] { return taps.size() == 1; }));
    // The listener came before the real notifier existed and still gets its tap; without a page,
    // the section is given.
    EXPECT_EQ(taps.front(), "leave");
    EXPECT_EQ(runTask(lazy.pushToken()), std::nullopt);
    EXPECT_EQ(made, 1);
}

} // namespace
} // namespace kuvra

#include "desktop_notifications_test.moc"
