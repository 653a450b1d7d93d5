/*
 * Exercises SecretServiceKeyStore twice: called directly, then as the store beneath a
 * SigilboxPlugin reached through its method channel. Each test builds its store under a newly
 * generated service name and ends by removing the item it made. runTask turns each coroutine into
 * a plain result, so one step is finished before the next relies on it.
 */
#include "sigilbox_plugin/key_item.h"
#include "sigilbox_plugin/scripted_presence_gate.h"
#include "sigilbox_plugin/secret_service_key_store.h"
#include "sigilbox_plugin/sigilbox_plugin.h"

#include "support/run_task.h"
#include "sync/crypto_util.h"

#include <QUuid>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the global namespace
// where QString lives; inside kuvra::sigilbox it would not be found.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kuvra::sigilbox {
namespace {

using testing::runTask;
using Map = ChannelValue::Map;

// A service name of its own per run, so nothing here can meet a real key.
QString testService()
{
    return QStringLiteral("app.kuvra.sigilbox.test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

TEST(SecretServiceKeyStore, KeepsReplacesAndRemovesItems)
{
    SecretServiceKeyStore store(testService());
    const QByteArray tag = tagOf(QStringLiteral("device.it"));

    EXPECT_EQ(runTask(store.get(tag)).status.code, keyStatus::itemNotFound);
    EXPECT_TRUE(runTask(store.remove(tag)).ok()) << "removing nothing succeeds";

    // The length is given because the first byte is zero: read as a C string, the literal would
    // end there and leave an empty array.
    const QByteArray binary("\x00\x01{\"scalar\":\xff}", 14);
    const KeyStoreStatus put = runTask(store.put(tag, binary));
    ASSERT_TRUE(put.ok()) << put.code << " " << put.description.toStdString();
    const KeyItemLookup found = runTask(store.get(tag));
    ASSERT_TRUE(found.status.ok()) << found.status.description.toStdString();
    EXPECT_EQ(found.blob, binary);

    ASSERT_TRUE(runTask(store.put(tag, QByteArray("second"))).ok());
    EXPECT_EQ(runTask(store.get(tag)).blob, QByteArray("second"));
    EXPECT_EQ(runTask(store.get(tagOf(QStringLiteral("device.other")))).status.code, keyStatus::itemNotFound);

    EXPECT_TRUE(runTask(store.remove(tag)).ok());
    EXPECT_EQ(runTask(store.get(tag)).status.code, keyStatus::itemNotFound);
}

TEST(SecretServiceKeyStore, ServesThePlugInEndToEnd)
{
    // The plug-in and the channel below meet through this messenger, which is declared first so
    // that it is destroyed last.
    Messenger messenger;
    SigilboxPlugin plugin(messenger, std::make_shared<SecretServiceKeyStore>(testService()),
                          std::make_shared<ScriptedPresenceGate>());
    MethodChannel channel(messenger, QStringLiteral("app.kuvra/sigilbox"));

    const ChannelValue made = runTask(channel.invoke(QStringLiteral("create"), Map{{"alias", "device.it"}, {"needsUser", false}}));
    const QByteArray point = *made.find(QStringLiteral("publicKey"))->asBytes();
    EXPECT_EQ(runTask(channel.invoke(QStringLiteral("publicKey"), Map{{"alias", "device.it"}})), ChannelValue(point));
    const ChannelValue der = runTask(
        channel.invoke(QStringLiteral("signNow"), Map{{"alias", "device.it"}, {"message", QByteArray("hello")}}));
    // The answer is DER while verifyP256 takes the raw form, hence the conversion.
    EXPECT_TRUE(verifyP256(point, QByteArray("hello"), derSignatureToRaw(*der.asBytes())));
    runTask(channel.invoke(QStringLiteral("delete"), Map{{"alias", "device.it"}}));
    EXPECT_TRUE(runTask(channel.invoke(QStringLiteral("publicKey"), Map{{"alias", "device.it"}})).isNull());
}

} // namespace
} // namespace kuvra::sigilbox
