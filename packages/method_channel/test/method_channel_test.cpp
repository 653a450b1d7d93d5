/*
 * Tests the whole path of a call, from invoke() through the messenger to a handler and back as a
 * value or an exception. The MethodResult tests leave the channel out and count deliveries
 * directly, with answers from one thread, a worker or several at once. Answers arrive through the
 * application's event loop, so each test has to run that loop before it checks them. The last test
 * covers the order and uniqueness of plug-in registrations.
 */
#include "method_channel/channel_errors.h"
#include "method_channel/method_channel.h"
#include "method_channel/plugin_registry.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace kuvra {
namespace {

using testing::runTask;
using testing::spinUntil;

// One value holding every kind, with a list that mixes look-alikes such as 1, 1.0 and "1". The
// byte array is given its length of 3 because it starts with a zero byte, at which a plain C
// string would end.
ChannelValue nested()
{
    return ChannelValue::Map{
        {"null", nullptr},
        {"bool", true},
        {"int", -7},
        {"double", 2.5},
        {"text", "ümlaut"},
        {"bytes", QByteArray("\x00\x04\xff", 3)},
        {"list", ChannelValue::List{1, 1.0, "1", QByteArray("1"), false, nullptr}},
        {"map", ChannelValue::Map{{"inner", ChannelValue::List{}}}},
    };
}

TEST(MethodChannel, ValuesTravelBothWaysUnchanged)
{
    Messenger messenger;
    MethodChannel channel(messenger, QStringLiteral("test/echo"));
    ChannelValue received;
    channel.setMethodCallHandler([&](const MethodCall &call, MethodResult result) {
        received = call.arguments;
        result.success(call.arguments);
    });

    // The empty and zero values come first, as they are the ones most easily confused with null or
    // with each other on the way.
    for (const ChannelValue &sent : {ChannelValue(), ChannelValue(false), ChannelValue(0), ChannelValue(0.0),
                                     ChannelValue(QString()), ChannelValue(QByteArray()), nested()}) {
        const ChannelValue answered = runTask(channel.invoke(QStringLiteral("echo"), sent));
        EXPECT_EQ(received, sent) << sent.describe().toStdString();
        EXPECT_EQ(answered, sent) << sent.describe().toStdString();
        EXPECT_EQ(answered.kind(), sent.kind());
    }
}

TEST(MethodChannel, TellsErrorNotImplementedAndMissingPluginApart)
{
    Messenger messenger;
    MethodChannel channel(messenger, QStringLiteral("test/answers"));
    // The method name selects the kind of answer, so one handler serves all the cases below.
    channel.setMethodCallHandler([](const MethodCall &call, MethodResult result) {
        if (call.method == QStringLiteral("fail"))
            result.error(QStringLiteral("unavailable"), QStringLiteral("No key x (-25300)"));
        else if (call.method == QStringLiteral("failWithDetails"))
            result.error(QStringLiteral("failed"), QString(), ChannelValue::Map{{"n", 1}});
        else
            result.notImplemented();
    });

    try {
        runTask(channel.invoke(QStringLiteral("fail")));
        FAIL() << "no error";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), QStringLiteral("unavailable"));
        EXPECT_EQ(error.text(), QStringLiteral("No key x (-25300)"));
        // The handler passed no details, and the default argument arrives as a null value.
        EXPECT_TRUE(error.details().isNull());
        EXPECT_STREQ(error.what(), "PlatformError(unavailable): No key x (-25300)");
    }
    try {
        runTask(channel.invoke(QStringLiteral("failWithDetails")));
        FAIL() << "no error";
    } catch (const PlatformError &error) {
        // The empty message does not get in the way: the details still arrive as the map that was
        // sent.
        EXPECT_EQ(error.details(), ChannelValue(ChannelValue::Map{{"n", 1}}));
    }
    EXPECT_THROW(runTask(channel.invoke(QStringLiteral("other"))), NotImplemented);

    MethodChannel unserved(messenger, QStringLiteral("test/nobody"));
    EXPECT_THROW(runTask(unserved.invoke(QStringLiteral("other"))), MissingPlugin);

    // An empty handler unregisters the channel, so a method that gave PlatformError above now
    // gives MissingPlugin.
    channel.setMethodCallHandler({});
    EXPECT_THROW(runTask(channel.invoke(QStringLiteral("fail"))), MissingPlugin);
}

// Records what reached the callback: how often it ran, the first answer, and the thread it came
// on.
struct Delivery {
    int count = 0;
    MethodAnswer first;
    QThread *thread = nullptr;
};

// The callback keeps a reference to delivery, so delivery must outlive any answer still queued.
MethodResult countingResult(Delivery &delivery)
{
    return MethodResult([&delivery](MethodAnswer answer) {
        if (delivery.count++ == 0) {
            delivery.first = std::move(answer);
            delivery.thread = QThread::currentThread();
        }
    });
}

TEST(MethodResult, OnlyTheFirstAnswerIsDelivered)
{
    // The inner block ends the test's own hold on the result before events run, so the check for
    // unanswered calls is exercised too and must not add a delivery.
    Delivery delivery;
    {
        MethodResult result = countingResult(delivery);
        result.success(1);
        result.success(2);
        result.error(QStringLiteral("failed"));
        result.notImplemented();
    }
    // Nothing is delivered until events are processed; the second pass would bring out an extra
    // delivery queued during the first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivery.count, 1);
    EXPECT_EQ(delivery.first.kind, MethodAnswer::Kind::Success);
    EXPECT_EQ(delivery.first.value, ChannelValue(1));
}

TEST(MethodResult, AnswersFromWorkersArriveOnTheMainThread)
{
    Delivery delivery;
    {
        MethodResult result = countingResult(delivery);
        // The worker captures its own copy of result, and both copies share one call.
        std::thread worker([result] { result.success(QStringLiteral("done")); });
        worker.join();
    }
    // The worker has been joined, yet the count is still 0 here: its answer waits in the main
    // thread's queue until spinUntil runs the loop.
    ASSERT_TRUE(spinUntil([&] { return delivery.count == 1; }));
    EXPECT_EQ(delivery.thread, QCoreApplication::instance()->thread());
}

TEST(MethodResult, ConcurrentAnswersStillGiveOne)
{
    Delivery delivery;
    {
        MethodResult result = countingResult(delivery);
        std::vector<std::thread> workers;
        // Eight threads race to answer. Which value wins is left open; only the number of
        // deliveries is checked.
        for (int i = 0; i < 8; ++i)
            workers.emplace_back([result, i] { result.success(i); });
        for (auto &worker : workers)
            worker.join();
    }
    spinUntil([&] { return delivery.count > 0; });
    // Waiting for the first delivery is not enough; this pass gives a wrongly queued second one
    // the chance to show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivery.count, 1);
}

TEST(MethodChannel, AnswerComesAfterTheHandlerReturns)
{
    Messenger messenger;
    MethodChannel channel(messenger, QStringLiteral("test/sync"));
    bool handlerDone = false;
    channel.setMethodCallHandler([&](const MethodCall &, MethodResult result) {
        result.success(true);
        handlerDone = true;
    });
    // handlerDone is read right after the await. If the answer were delivered inside success(),
    // the coroutine could resume before the handler's last line and return false.
    auto call = [&]() -> QCoro::Task<bool> {
        auto invoking = channel.invoke(QStringLiteral("now"));
        co_await std::move(invoking);
        co_return handlerDone;
    };
    EXPECT_TRUE(runTask(call()));
}

TEST(MethodChannel, AHandlerThatDropsOrThrowsStillAnswersOnce)
{
    Messenger messenger;
    MethodChannel channel(messenger, QStringLiteral("test/careless"));
    // The result parameter is unnamed and never used. For "drop", the last copy goes when send()
    // returns, and the State destructor answers "unanswered".
    channel.setMethodCallHandler([](const MethodCall &call, MethodResult) {
        if (call.method == QStringLiteral("throw"))
            throw std::runtime_error("boom");
    });
    try {
        runTask(channel.invoke(QStringLiteral("drop")));
        FAIL() << "no error";
    } catch (const PlatformError &error) {
        EXPECT_EQ(error.code(), QStringLiteral("unanswered"));
    }
    try {
        runTask(channel.invoke(QStringLiteral("throw")));
        FAIL() << "no error";
    } catch (const PlatformError &error) {
        // Here send() catches the exception and answers with the code "error" and the text of
        // what(), before the dropped-call check can apply.
        EXPECT_EQ(error.code(), QStringLiteral("error"));
        EXPECT_EQ(error.text(), QStringLiteral("boom"));
    }
}

TEST(PluginRegistry, RecordsOrderAndRefusesASecondRegistration)
{
    Messenger messenger;
    PluginRegistry registry(messenger);
    EXPECT_EQ(&registry.registrarFor(QStringLiteral("RenewerPlugin")).messenger(), &messenger);
    registry.registrarFor(QStringLiteral("SigilboxPlugin"));
    // The refused key must leave no trace: the list below still holds two names, in the order of
    // registration.
    EXPECT_THROW(registry.registrarFor(QStringLiteral("RenewerPlugin")), StateError);
    EXPECT_EQ(registry.registered(), QStringList({"RenewerPlugin", "SigilboxPlugin"}));
}

} // namespace
} // namespace kuvra
