/*
 * Tests SigilboxPlugin with an in-memory store and a scripted presence gate, so no keyring and no
 * real prompt takes part. Calls usually go through a client channel on the plug-in's own
 * messenger, and the fixture turns each outcome into an Answer to compare. Tests that look at how
 * an answer is delivered call plugin.handle() themselves with a MethodResult callback. The store
 * and the gate are shared with the plug-in, so a test can plant an item, make the store fail, or
 * read which prompts were asked.
 */
#include "sigilbox_plugin/key_item.h"
#include "sigilbox_plugin/memory_key_item_store.h"
#include "sigilbox_plugin/scripted_presence_gate.h"
#include "sigilbox_plugin/sigilbox_plugin.h"

#include "method_channel/channel_errors.h"

#include "support/run_task.h"
#include "sync/bytes.h"
#include "sync/crypto_util.h"

#include <botan/ec_group.h>
#include <botan/ecdsa.h>
#include <botan/pubkey.h>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

// Lets GoogleTest print a QString as quoted text when a comparison fails; the lookup needs it in
// QString's own namespace.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kuvra::sigilbox {
namespace {

using testing::runTask;
using testing::spinUntil;
using Map = ChannelValue::Map;

// One call's answer, whichever kind it was.
struct Answer {
    // value is filled for Success, and code, message and details for Error; the other two kinds
    // carry nothing.
    enum class Kind { Success, Error, NotImplemented, MissingPlugin } kind;
    ChannelValue value;
    QString code;
    QString message;
    ChannelValue details;
};

class SigilboxPluginTest : public ::testing::Test {
protected:
    // Turns the exceptions of the channel client into data, so a test can compare a refusal as
    // easily as a result. runTask sees the call through to its answer, so the store and the gate
    // can be inspected as soon as this returns.
    Answer call(const QString &method, const ChannelValue &arguments = {})
    {
        try {
            return {Answer::Kind::Success, runTask(client.invoke(method, arguments)), {}, {}, {}};
        } catch (const PlatformError &error) {
            return {Answer::Kind::Error, {}, error.code(), error.text(), error.details()};
        } catch (const NotImplemented &) {
            return {Answer::Kind::NotImplemented, {}, {}, {}, {}};
        } catch (const MissingPlugin &) {
            return {Answer::Kind::MissingPlugin, {}, {}, {}, {}};
        }
    }

    // Reads both answer shapes: the map from create, under "publicKey", and a bare byte answer.
    // The second shape is why the signing tests use it for signatures too. An answer without bytes
    // yields an empty array.
    QByteArray point(const Answer &answer)
    {
        EXPECT_EQ(answer.kind, Answer::Kind::Success) << answer.code.toStdString() << " "
                                                      << answer.message.toStdString();
        const ChannelValue *key = answer.value.find(QStringLiteral("publicKey"));
        if (key && key->asBytes())
            return *key->asBytes();
        if (answer.value.asBytes())
            return *answer.value.asBytes();
        return {};
    }

    QByteArray create(const QString &alias, bool needsUser)
    {
        return point(call("create", Map{{"alias", alias}, {"needsUser", needsUser}}));
    }

    // Looks into the store directly, past the plug-in, so a test sees what was written and not
    // what was answered. The result is nullopt when the tag holds no item.
    std::optional<KeyItem> stored(const QString &alias)
    {
        auto item = store->items().find(tagOf(alias));
        if (item == store->items().end())
            return std::nullopt;
        return decodeKeyItem(item->second);
    }

    // Null details are demanded as well, so the code and the message have to carry the whole
    // error.
    void expectError(const Answer &answer, const char *code, const QString &message)
    {
        EXPECT_EQ(answer.kind, Answer::Kind::Error);
        EXPECT_EQ(answer.code, QString::fromLatin1(code));
        EXPECT_EQ(answer.message, message);
        EXPECT_TRUE(answer.details.isNull());
    }

    Messenger messenger;
    std::shared_ptr<MemoryKeyItemStore> store = std::make_shared<MemoryKeyItemStore>();
    std::shared_ptr<ScriptedPresenceGate> gate = std::make_shared<ScriptedPresenceGate>();
    // Members are built in the order of their declaration, so the messenger, the store and the
    // gate must stay above the plug-in that takes them.
    SigilboxPlugin plugin{messenger, store, gate};
    MethodChannel client{messenger, QStringLiteral("app.kuvra/sigilbox")};
};

// Checks the DER bytes with Botan directly. The tests also go through derSignatureToRaw and
// verifyP256; having both routes means that a fault in the conversion cannot hide a badly encoded
// signature.
bool verifiesDer(const QByteArray &point, const QByteArray &message, const QByteArray &der)
{
    const Botan::EC_Group group("secp256r1");
    const Botan::ECDSA_PublicKey key(
        group, group.OS2ECP(reinterpret_cast<const std::uint8_t *>(point.constData()), point.size()));
    // EMSA1(SHA-256) makes Botan hash the message itself, so the unhashed bytes are passed in.
    // DER_SEQUENCE has to be named because Botan otherwise expects r and s simply joined.
    Botan::PK_Verifier verifier(key, "EMSA1(SHA-256)", Botan::DER_SEQUENCE);
    return verifier.verify_message(reinterpret_cast<const std::uint8_t *>(message.constData()), message.size(),
                                   reinterpret_cast<const std::uint8_t *>(der.constData()), der.size());
}

TEST_F(SigilboxPluginTest, SupportSaysWhetherTheUserCanBeAskedAndNeverHardware)
{
    EXPECT_EQ(call("support").value, ChannelValue(Map{{"available", true}, {"hardware", false}}));
    // The available flag follows the gate from call to call and is not kept from the time the
    // plug-in was made. The text passed as arguments below has no effect.
    gate->setAvailable(false);
    EXPECT_EQ(call("support", QStringLiteral("ignored")).value,
              ChannelValue(Map{{"available", false}, {"hardware", false}}));
}

TEST_F(SigilboxPluginTest, SigningWithoutBytesIsRefusedAtOnceWithoutAsking)
{
    create(QStringLiteral("approval.d"), true);
    // Text, a missing entry, null, a list of numbers and a plain number do not count as bytes, and
    // arguments that are no map hold no message either. The key exists and needs the user, so a
    // prompt made too early would show in gate->asked().
    const std::vector<std::pair<QString, ChannelValue>> cases = {
        {"sign", Map{{"alias", "approval.d"}, {"message", "hello"}, {"reason", "Approve"}}},
        {"sign", Map{{"alias", "approval.d"}}},
        {"sign", Map{{"alias", "approval.d"}, {"message", nullptr}}},
        {"sign", Map{{"alias", "approval.d"}, {"message", ChannelValue::List{1, 2}}}},
        {"signNow", Map{{"alias", "approval.d"}, {"message", 7}}},
        {"signNow", QByteArray("not a map")},
        {"signNow", ChannelValue()},
    };
    for (const auto &[method, arguments] : cases) {
        SCOPED_TRACE(arguments.describe().toStdString());
        // Guards the expectations inside the callback: if it were never called, they would not run
        // and the case would pass unnoticed.
        bool delivered = false;
        plugin.handle({method, arguments}, MethodResult([&](MethodAnswer answer) {
                          delivered = true;
                          EXPECT_EQ(answer.kind, MethodAnswer::Kind::Error);
                          EXPECT_EQ(answer.code, QStringLiteral("failed"));
                          EXPECT_EQ(answer.message, QStringLiteral("No message"));
                          EXPECT_TRUE(answer.details.isNull());
                      }));
        // Answered inside handle(), before any work could be queued.
        QCoreApplication::processEvents();
        EXPECT_TRUE(delivered);
    }
    EXPECT_TRUE(gate->asked().isEmpty());
}

TEST_F(SigilboxPluginTest, ArgumentsAreReadWithoutConversion)
{
    // The expected reading of the arguments: the alias is empty unless it was sent as text, and
    // needsUser is true unless it was sent as a boolean. The number 0 and the text "false"
    // therefore still give a key that asks the user.
    struct Case {
        const char *name;
        ChannelValue arguments;
        QString alias;
        bool needsUser;
    };
    const std::vector<Case> cases = {
        {"needsUser false", Map{{"alias", "device.a"}, {"needsUser", false}}, "device.a", false},
        {"needsUser true", Map{{"alias", "device.a"}, {"needsUser", true}}, "device.a", true},
        {"needsUser absent", Map{{"alias", "device.a"}}, "device.a", true},
        {"needsUser as text", Map{{"alias", "device.a"}, {"needsUser", "false"}}, "device.a", true},
        {"needsUser as number", Map{{"alias", "device.a"}, {"needsUser", 0}}, "device.a", true},
        {"alias as number", Map{{"alias", 5}, {"needsUser", false}}, "", false},
        {"alias as bytes", Map{{"alias", QByteArray("device.a")}, {"needsUser", false}}, "", false},
        {"arguments as a list", ChannelValue::List{"device.a"}, "", true},
        {"no arguments", ChannelValue(), "", true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const Answer answer = call("create", test.arguments);
        ASSERT_EQ(answer.kind, Answer::Kind::Success);
        const auto item = stored(test.alias);
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->needsUser, test.needsUser);
        EXPECT_EQ(item->accessibility, test.needsUser ? QStringLiteral("whenPasscodeSetThisDeviceOnly")
                                                      : QStringLiteral("afterFirstUnlockThisDeviceOnly"));
        // The same arguments go to create, publicKey and delete, so an alias that counts as empty
        // in one does so in the others. Deleting at the end matters because the cases share
        // aliases: a leftover item could satisfy stored() in the next one.
        EXPECT_EQ(call("publicKey", test.arguments).value, ChannelValue(point(answer)));
        call("delete", test.arguments);
    }
}

TEST_F(SigilboxPluginTest, TheTagIsThePrefixAndTheAliasAsGiven)
{
    // An empty alias gives the bare prefix as its tag. The second alias shows that slashes, dots
    // and a non-ASCII letter are kept and written as UTF-8, with no path clean-up.
    create(QString(), false);
    create(QStringLiteral("approval.Ü/../x"), false);
    EXPECT_TRUE(store->items().contains(QByteArray("app.kuvra.sigilbox.")));
    EXPECT_TRUE(store->items().contains(QStringLiteral("app.kuvra.sigilbox.approval.Ü/../x").toUtf8()));
}

TEST_F(SigilboxPluginTest, UnknownOrMiscasedMethodsAreNotImplemented)
{
    // Names are matched by exact case: "signnow" and "publickey" differ from real methods in
    // nothing else. The arguments would do for signing, so the refusal comes from the name alone.
    for (const char *method : {"Sign", "SUPPORT", "signnow", "", "install", "publickey"})
        EXPECT_EQ(call(method, Map{{"alias", "x"}, {"message", QByteArray("m")}}).kind, Answer::Kind::NotImplemented)
            << method;
}

TEST_F(SigilboxPluginTest, KeysAreMadeReplacedAndDeleted)
{
    const Answer made = call("create", Map{{"alias", "device.x"}, {"needsUser", false}});
    ASSERT_EQ(made.kind, Answer::Kind::Success);
    ASSERT_TRUE(made.value.asMap());
    EXPECT_EQ(made.value.asMap()->size(), 2u);
    EXPECT_EQ(*made.value.find(QStringLiteral("hardware")), ChannelValue(false));
    const QByteArray first = point(made);
    // An uncompressed point is the marker byte 0x04 and two coordinates of 32 bytes: 1 + 32 + 32 =
    // 65.
    EXPECT_EQ(first.size(), 65);
    EXPECT_TRUE(isValidP256Point(first));
    EXPECT_EQ(call("publicKey", Map{{"alias", "device.x"}}).value, ChannelValue(first));

    // The private scalar stays in the store and never reaches an answer.
    const QByteArray scalar = QByteArray(reinterpret_cast<const char *>(stored("device.x")->scalar.data()), 32);
    EXPECT_FALSE(made.value.describe().contains(QString::fromLatin1(scalar.toHex())));

    // Making a key under a taken alias replaces the old one: a new point comes back, the lookup
    // follows it, and the store still holds a single item.
    const QByteArray second = create(QStringLiteral("device.x"), false);
    EXPECT_NE(second, first);
    EXPECT_EQ(call("publicKey", Map{{"alias", "device.x"}}).value, ChannelValue(second));
    EXPECT_EQ(store->items().size(), 1u);

    // A missing key is no error for delete or publicKey. Both succeed with null, so a repeated
    // delete gets the same answer as the first.
    EXPECT_EQ(call("delete", Map{{"alias", "device.x"}}).value, ChannelValue());
    EXPECT_EQ(call("publicKey", Map{{"alias", "device.x"}}).kind, Answer::Kind::Success);
    EXPECT_TRUE(call("publicKey", Map{{"alias", "device.x"}}).value.isNull());
    const Answer again = call("delete", Map{{"alias", "device.x"}});
    EXPECT_EQ(again.kind, Answer::Kind::Success);
    EXPECT_TRUE(again.value.isNull());
    EXPECT_TRUE(store->items().empty());
}

TEST_F(SigilboxPluginTest, SignaturesAreDerAndVerifyAgainstTheReturnedPoint)
{
    const QByteArray devicePoint = create(QStringLiteral("device.x"), false);
    const QByteArray approvalPoint = create(QStringLiteral("approval.x"), true);
    // The explicit length of 24 keeps the zero byte and the 0xff after it, so the test covers a
    // message that is neither a C string nor valid UTF-8.
    const QByteArray message("kuvra-sync-v1 command \x00\xff", 24);

    const QByteArray silent = point(call("signNow", Map{{"alias", "device.x"}, {"message", message}}));
    EXPECT_TRUE(verifiesDer(devicePoint, message, silent));
    EXPECT_TRUE(verifyP256(devicePoint, message, derSignatureToRaw(silent)));
    EXPECT_TRUE(gate->asked().isEmpty());

    const QByteArray prompted = point(
        call("sign", Map{{"alias", "approval.x"}, {"message", message}, {"reason", "Approve leave for Ana"}}));
    EXPECT_TRUE(verifiesDer(approvalPoint, message, prompted));
    EXPECT_TRUE(verifyP256(approvalPoint, message, derSignatureToRaw(prompted)));
    // Each alias has its own key, so a signature by the approval key must not verify against the
    // device point. The gate has one entry, from the prompted call; the silent one before it left
    // none.
    EXPECT_FALSE(verifyP256(devicePoint, message, derSignatureToRaw(prompted)));
    EXPECT_EQ(gate->asked(), QStringList{"Approve leave for Ana"});
}

// RFC 6979 A.2.5: P-256, SHA-256, message "sample". The expected s has its top bit set, so its
// DER INTEGER carries a leading zero byte that the raw form drops.
TEST_F(SigilboxPluginTest, SignsAStoredScalarDeterministically)
{
    // create picks the scalar itself, so a known one is encoded and put straight into the store.
    // RFC 6979 derives the nonce from the key and the message, which is why the signature can be
    // compared byte for byte.
    KeyItem item;
    const QByteArray scalar = bytes::fromHex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
    item.scalar.assign(scalar.begin(), scalar.end());
    item.needsUser = false;
    item.accessibility = accessibilityFor(false);
    runTask(store->put(tagOf(QStringLiteral("device.rfc")), encodeKeyItem(item)));

    EXPECT_EQ(call("publicKey", Map{{"alias", "device.rfc"}}).value,
              ChannelValue(bytes::fromHex("0460fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
                                          "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299")));
    const QByteArray der = point(call("signNow", Map{{"alias", "device.rfc"}, {"message", QByteArray("sample")}}));
    // 0x30 is the DER tag of a SEQUENCE. Here r starts with 0xef and s with 0xf7, so each INTEGER
    // takes 33 bytes: 2 + (2 + 33) + (2 + 33) = 72 bytes of DER, against 64 in the raw form.
    EXPECT_EQ(static_cast<unsigned char>(der.at(0)), 0x30);
    EXPECT_EQ(bytes::toHex(derSignatureToRaw(der)),
              QByteArray("efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
                         "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8"));
}

TEST_F(SigilboxPluginTest, AMissingKeyIsUnavailableWithItsStatus)
{
    expectError(call("sign", Map{{"alias", "device.x"}, {"message", QByteArray("m")}}), "unavailable",
                "No key device.x (-25300)");
    expectError(call("signNow", Map{{"alias", "device.x"}, {"message", QByteArray("m")}}), "unavailable",
                "No key device.x (-25300)");
    // Without an alias entry the alias is empty, which leaves two spaces in the expected text. The
    // message is checked before this, as the test for missing bytes shows, so "m" has to be
    // present to get as far as the lookup.
    expectError(call("signNow", Map{{"message", QByteArray("m")}}), "unavailable", "No key  (-25300)");
    EXPECT_TRUE(gate->asked().isEmpty());

    create(QStringLiteral("device.x"), false);
    // With the store failing, signNow keeps the code "unavailable" and the status in its text
    // becomes -128. publicKey and delete still succeed with null, so they do not tell a locked
    // keyring from a missing key; create does, by passing on the store's description.
    store->failWith({keyStatus::userCancelled, QStringLiteral("The keyring stayed locked")});
    expectError(call("signNow", Map{{"alias", "device.x"}, {"message", QByteArray("m")}}), "unavailable",
                "No key device.x (-128)");
    const Answer lookup = call("publicKey", Map{{"alias", "device.x"}});
    EXPECT_EQ(lookup.kind, Answer::Kind::Success);
    EXPECT_TRUE(lookup.value.isNull());
    EXPECT_TRUE(call("delete", Map{{"alias", "device.x"}}).value.isNull());
    expectError(call("create", Map{{"alias", "device.y"}, {"needsUser", false}}), "unavailable",
                "The keyring stayed locked");
}

TEST_F(SigilboxPluginTest, PresenceOutcomesBecomeTheirAnswers)
{
    create(QStringLiteral("approval.x"), true);
    using K = PresenceOutcome::Kind;
    struct Case {
        const char *method;
        PresenceOutcome outcome;
        const char *code; // nullptr: a signature
        QString message;
    };
    // For sign, a dismissed or failed prompt is "cancelled" and K::Error is "failed"; signNow
    // reports all three refusals as "failed". The outcome's description becomes the message, and
    // when it is empty sign says "Signing failed" and signNow "Unknown error".
    const std::vector<Case> cases = {
        {"sign", {K::Approved, {}}, nullptr, {}},
        {"sign", {K::Cancelled, "The user cancelled"}, "cancelled", "The user cancelled"},
        {"sign", {K::AuthFailed, "Authentication failure"}, "cancelled", "Authentication failure"},
        {"sign", {K::AuthFailed, {}}, "cancelled", "Signing failed"},
        {"sign", {K::Error, "No prompt could be shown"}, "failed", "No prompt could be shown"},
        {"sign", {K::Error, {}}, "failed", "Signing failed"},
        {"signNow", {K::Approved, {}}, nullptr, {}},
        {"signNow", {K::Cancelled, "The user cancelled"}, "failed", "The user cancelled"},
        {"signNow", {K::AuthFailed, {}}, "failed", "Unknown error"},
        {"signNow", {K::Error, {}}, "failed", "Unknown error"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(std::string(test.method) + " " + test.outcome.description.toStdString());
        gate->script(test.outcome);
        // The gate's list grows across the cases, so each case compares it with its own starting
        // size.
        const qsizetype askedBefore = gate->asked().size();
        const Answer answer = call(test.method, Map{{"alias", "approval.x"}, {"message", QByteArray("m")}, {"reason", "Why"}});
        // A user-presence key asks every time, signNow included.
        EXPECT_EQ(gate->asked().size(), askedBefore + 1);
        if (test.code)
            expectError(answer, test.code, test.message);
        else
            EXPECT_EQ(answer.kind, Answer::Kind::Success);
    }
    // The last case is signNow, called with the reason "Why" like the others, yet the gate
    // received an empty text. The first case is sign, which passed the reason on.
    EXPECT_EQ(gate->asked().last(), QString()) << "signNow has no reason to show";
    EXPECT_EQ(gate->asked().first(), QStringLiteral("Why"));
}

TEST_F(SigilboxPluginTest, AUserPresenceKeyNeedsAWayToAskTheUser)
{
    create(QStringLiteral("approval.x"), true);
    gate->setAvailable(false);
    // needsUser is left out and so counts as true, which makes the refusal apply. The last check
    // of this test shows that a key without user presence can still be made while the gate is
    // unavailable.
    expectError(call("create", Map{{"alias", "approval.x"}}), "unavailable",
                "This device cannot ask for the user's presence");
    // The old key went first.
    EXPECT_TRUE(call("publicKey", Map{{"alias", "approval.x"}}).value.isNull());
    EXPECT_EQ(point(call("create", Map{{"alias", "device.x"}, {"needsUser", false}})).size(), 65);
}

TEST_F(SigilboxPluginTest, ADamagedStoredKeyFails)
{
    // Four characters are too few to hold a scalar of 32 bytes. publicKey reports this as an
    // error, although it answers null for a key that is missing.
    runTask(store->put(tagOf(QStringLiteral("device.x")), QByteArray("{\"version\":1,\"scalar\":\"AAAA\"}")));
    expectError(call("signNow", Map{{"alias", "device.x"}, {"message", QByteArray("m")}}), "failed",
                "The stored key is damaged");
    expectError(call("publicKey", Map{{"alias", "device.x"}}), "failed", "The stored key is damaged");

    // This item is well formed and can be decoded, but a P-256 private key must lie between 1 and
    // the group order minus 1, which rules out zero. The refusal therefore has a message of its
    // own, apart from the one for damaged items.
    KeyItem zero;
    zero.scalar.assign(32, 0);
    zero.needsUser = false;
    zero.accessibility = accessibilityFor(false);
    runTask(store->put(tagOf(QStringLiteral("device.zero")), encodeKeyItem(zero)));
    expectError(call("signNow", Map{{"alias", "device.zero"}, {"message", QByteArray("m")}}), "failed",
                "The stored key is not a P-256 key");
}

TEST_F(SigilboxPluginTest, EveryQueuedCallIsAnsweredOnceOnTheMainThreadAfterHandleReturns)
{
    create(QStringLiteral("approval.x"), true);
    // Each of these calls has to succeed: the signing calls use a key made beforehand, create
    // takes another alias, and deleting an unknown one is no error.
    const std::vector<MethodCall> calls = {
        {"create", Map{{"alias", "device.y"}, {"needsUser", false}}},
        {"sign", Map{{"alias", "approval.x"}, {"message", QByteArray("m")}}},
        {"signNow", Map{{"alias", "approval.x"}, {"message", QByteArray("m")}}},
        {"publicKey", Map{{"alias", "approval.x"}}},
        {"delete", Map{{"alias", "nothing"}}},
        {"support", {}},
    };
    // Answers are counted and not just flagged, so that a second answer to the same call shows up
    // as 2.
    std::vector<int> answers(calls.size(), 0);
    std::vector<QThread *> threads(calls.size(), nullptr);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // i is captured by value because the callback runs after the loop has moved on. The two
        // vectors are captured by reference and already have their full size, so their elements
        // stay in place.
        plugin.handle(calls[i], MethodResult([&, i](MethodAnswer answer) {
                          ++answers[i];
                          threads[i] = QThread::currentThread();
                          EXPECT_EQ(answer.kind, MethodAnswer::Kind::Success) << answer.message.toStdString();
                      }));
        EXPECT_EQ(answers[i], 0) << "delivered inside handle(): " << calls[i].method.toStdString();
    }
    // Waits until each call has at least one answer, then lets the event loop run again, so that a
    // duplicate still in the queue is counted before the check for exactly 1.
    ASSERT_TRUE(spinUntil([&] { return std::all_of(answers.begin(), answers.end(), [](int n) { return n > 0; }); }));
    QCoreApplication::processEvents();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(answers[i], 1) << calls[i].method.toStdString();
        EXPECT_EQ(threads[i], QCoreApplication::instance()->thread());
    }
}

} // namespace
} // namespace kuvra::sigilbox
