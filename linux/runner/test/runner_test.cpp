/*
 * Drives run() and MainWindow against a local Messenger. In the first test an entry callback plays
 * the app: it notes which plug-ins are registered, shows the window and starts a coroutine that
 * calls two channels and closes the window, after which run() returns and the answers are
 * compared. The second test builds the window alone and looks at its registry and handlers. A
 * QApplication must exist beforehand, because run() is given the running instance.
 */
#include "runner/app_host.h"
#include "runner/main_window.h"
#include "runner/runner.h"

#include "method_channel/method_channel.h"

#include "support/run_task.h"
#include "sync/detach.h"
#include "sync/errors.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace kuvra::runner {
namespace {

using Map = ChannelValue::Map;

// Each field stays empty until its reply arrives, so an unanswered call differs from an answer
// that is false or null.
struct FirstCalls {
    std::optional<ChannelValue> support;
    std::optional<ChannelValue> install;
};

// What the app does first: ask the key plug-in, then the updater, then close its window.
QCoro::Task<void> startApp(AppHost *host, FirstCalls *calls)
{
    const MethodChannel keys(host->messenger(), QStringLiteral("app.kuvra/sigilbox"));
    auto asking = keys.invoke(QStringLiteral("support"));
    calls->support = co_await std::move(asking);
    const MethodChannel renewer(host->messenger(), QStringLiteral("kuvra/renewer"));
    auto installing = renewer.invoke(QStringLiteral("install"), Map{{"version", "1.2.0"}, {"edSignature", "x"}});
    calls->install = co_await std::move(installing);
    // Closing comes last, so both replies are stored before the test goes on to read them.
    host->window()->close();
}

TEST(Runner, RegistersThePlugInsBeforeTheEntryAndEndsWhenTheWindowCloses)
{
    Messenger messenger;
    QStringList registeredAtEntry;
    FirstCalls calls;
    const AppEntry entry = [&](AppHost &host) {
        registeredAtEntry = host.registry().registered();
        host.window()->show();
        // The entry is a plain function and cannot await, so the coroutine is detached.
        detach(startApp(&host, &calls), "test entry");
    };

    const int exitCode = run(*qobject_cast<QApplication *>(QCoreApplication::instance()), messenger, entry);

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(registeredAtEntry, QStringList({"RenewerPlugin", "SigilboxPlugin"}));
    // ASSERT stops the test here, because the next check dereferences the optional.
    ASSERT_TRUE(calls.support.has_value());
    EXPECT_EQ(*calls.support->find(QStringLiteral("hardware")), ChannelValue(false));
    // A test binary is no installed release, so the updater does not start.
    EXPECT_EQ(calls.install, ChannelValue("failed"));
    // The plug-ins went with the window.
    EXPECT_FALSE(messenger.hasHandler(QStringLiteral("app.kuvra/sigilbox")));
    EXPECT_FALSE(messenger.hasHandler(QStringLiteral("kuvra/renewer")));
}

TEST(MainWindow, HostsTheAppWithoutMovingAndRegistersEachPlugInOnce)
{
    Messenger messenger;
    MainWindow window(messenger);
    EXPECT_EQ(window.centralWidget(), &window.host());
    EXPECT_EQ(window.host().registry().registered(), QStringList({"RenewerPlugin", "SigilboxPlugin"}));
    EXPECT_THROW(window.host().registry().registrarFor(QStringLiteral("SigilboxPlugin")), StateError);
    EXPECT_TRUE(messenger.hasHandler(QStringLiteral("app.kuvra/sigilbox")));
    EXPECT_TRUE(messenger.hasHandler(QStringLiteral("kuvra/renewer")));
}

} // namespace
} // namespace kuvra::runner
