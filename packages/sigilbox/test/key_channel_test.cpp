/*
 * Runs a table of scripted plug-in answers through the app's key classes and compares two things
 * for each row: a line of text describing the outcome, and the exact calls that reached the
 * plug-in. A row's script prepares a fresh Fixture, then its operation drives HardwareSigilbox,
 * HardwareApprovalKeys, SoftwareSigilbox or the plain Sigilbox client. outcomeOf turns a thrown
 * error into its text, so successes and failures are compared in the same way. A separate test
 * reopens a software key from its JSON reference.
 */
#include "scripted_key_plugin.h"

#include "head_link/hardware_approval_keys.h"
#include "head_link/hardware_sigilbox.h"
#include "head_link/software_sigilbox.h"
#include "sigilbox/sigilbox.h"

#include "support/run_task.h"
#include "sync/crypto_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kuvra {
namespace {

using testing::runTask;
using testing::ScriptedKeyPlugin;
using Map = ChannelValue::Map;

QByteArray hex(const char *text)
{
    // fromHex skips characters that are not hex digits, so a typing slip in a constant gives a
    // shorter array rather than an error.
    return QByteArray::fromHex(text);
}

// The curve's generator: a valid point. Flipping its last bit moves it off the curve.
const QByteArray point = hex("046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
                             "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5");
QByteArray offCurvePoint()
{
    QByteArray bytes = point;
    // Index 64 is the last of 1 + 32 + 32 bytes, so only the y coordinate changes, from f5 to f4
    // at its end. Length and leading 04 stay right, which leaves the curve equation as the only
    // check that can refuse this key.
    bytes[64] = static_cast<char>(bytes[64] ^ 1);
    return bytes;
}

// r needs a leading zero in DER (its top bit is set); both are 32 bytes raw.
const QByteArray r = hex("efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716");
// The top bit of s is set as well (f7), so it needs the same zero byte in DER.
const QByteArray s = hex("f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8");
// Each integer takes 02 21 00 and 32 bytes, 35 in all; two of them make 70, which is the 46 in the
// sequence header.
const QByteArray der = hex("3046022100") + r + hex("022100") + s;
// r is 2^256: one byte too long for the raw form.
const QByteArray derTooLong = hex("3026022101") + QByteArray(32, '\0') + hex("020101");

// The messenger comes first because the other two are built on it. Members are destroyed in
// reverse order, so it is still there when the plug-in's destructor takes its handler off.
struct Fixture {
    Messenger messenger;
    ScriptedKeyPlugin plugin{messenger};
    Sigilbox keys{messenger};
};

// Each operation describes its outcome in a line; failures give their text form.
using Operation = std::function<QString(Fixture &)>;

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Tells by the reference which kind of key was made. Since HardwareSigilbox answers a failed or
// malformed create with a software key, the plug-in's error never shows in this text; createKey is
// the operation that shows it.
QString deviceKey(Fixture &f)
{
    // The temporary HardwareSigilbox lives until the end of the full expression, so it outlasts
    // the task that runTask waits for.
    const DeviceKeyPair pair = runTask(HardwareSigilbox(f.keys).create(QStringLiteral("d1")));
    if (const auto *platform = pair.ref.as<PlatformKeyRef>())
        return QStringLiteral("platform key ") + platform->alias + u' ' + QString::fromLatin1(pair.signer->publicKey().toHex());
    if (!pair.ref.as<SoftwareKeyRef>())
        return QStringLiteral("other key");
    // The fallback must be a whole key: its reference reopens it, and it signs.
    const auto reopened = SoftwareSigilbox().open(QStringLiteral("d1"), pair.ref, {});
    // The new signer signs and the reopened signer's public key verifies, so a reference that led
    // to a different key pair would be caught here.
    const QByteArray signature = runTask(pair.signer->sign("m"));
    if (reopened->publicKey() != pair.signer->publicKey() || !verifyP256(reopened->publicKey(), "m", signature))
        return QStringLiteral("broken software key");
    return QStringLiteral("software key");
}

// Asks the client directly, with no fallback in between, so a FormatError reaches the outcome.
// needsUser is left at its default of true, which is why these rows expect the createApproval
// call.
QString createKey(Fixture &f)
{
    const CreatedKey key = runTask(f.keys.create(QStringLiteral("approval.d1")));
    return QStringLiteral("created hardware %1 %2").arg(flag(key.hardware)).arg(QString::fromLatin1(key.publicKey.toHex()));
}

// An empty result and an exception are different outcomes: the first means that this device gets
// no approval key, the second goes on to outcomeOf as error text.
QString approvalKey(Fixture &f)
{
    const auto key = runTask(HardwareApprovalKeys(f.keys).create(QStringLiteral("d1")));
    return key ? QStringLiteral("approval key ") + QString::fromLatin1(key->toHex()) : QStringLiteral("no approval key");
}

QString removeApprovalKey(Fixture &f)
{
    // The result text is reached only when remove does not throw. The row whose delete fails with
    // "unavailable" therefore shows that removing an absent key counts as success.
    runTask(HardwareApprovalKeys(f.keys).remove(QStringLiteral("d1")));
    return QStringLiteral("removed");
}

QString support(Fixture &f)
{
    const KeySupport answer = runTask(f.keys.support());
    return QStringLiteral("available %1 hardware %2").arg(flag(answer.available), flag(answer.hardware));
}

// Opening a platform key makes no call on the channel: the rows using this expect signNow alone.
// The public key must then be the one passed in, as the plug-in was never asked for it.
QString signSilently(Fixture &f)
{
    const auto signer = HardwareSigilbox(f.keys).open(QStringLiteral("d1"), PlatformKeyRef{QStringLiteral("device.d1")}, point);
    if (signer->publicKey() != point)
        return QStringLiteral("signer with another key");
    return QStringLiteral("signature ") + QString::fromLatin1(runTask(signer->sign("m")).toHex());
}

QString signWithPrompt(Fixture &f)
{
    // The callback builds the prompt from the message being signed, so "m" gives the reason
    // "Approve m" expected in signCall.
    const auto signer = HardwareApprovalKeys(f.keys).signer(QStringLiteral("d1"), point, [](const QByteArray &message) {
        return QStringLiteral("Approve ") + QString::fromUtf8(message);
    });
    return QStringLiteral("signature ") + QString::fromLatin1(runTask(signer->sign("m")).toHex());
}

Operation openAsSoftware(DeviceKeyRef ref)
{
    // The reference is captured by copy because the returned operation is stored in the table and
    // runs after this function's parameter is gone.
    return [ref](Fixture &) {
        // Only the exception matters here. If open accepted the reference, the text "opened" would
        // not match the expected ArgumentError.
        SoftwareSigilbox().open(QStringLiteral("d1"), ref, point);
        return QStringLiteral("opened");
    };
}

// The error text starts with the kind of error, as in "FormatError: ...", so comparing the text
// checks the kind and the message together.
QString outcomeOf(const Operation &operation, Fixture &f)
{
    try {
        return operation(f);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

// One row of the table. The script runs before the operation, and calls lists what the plug-in
// must have received, in order; an empty list means that nothing may reach it.
struct Case {
    const char *name;
    std::function<void(Fixture &)> script;
    Operation operation;
    QString outcome;
    QStringList calls;
    // The outcome need only begin with the expected text (the DER decoder words its own reasons).
    bool prefix = false;
};

// These texts have the form ScriptedKeyPlugin records: the method, a space, then the described
// arguments. A device key is requested without user presence, an approval key with it.
const QString createDevice = QStringLiteral(R"(create {"alias": "device.d1", "needsUser": false})");
const QString createApproval = QStringLiteral(R"(create {"alias": "approval.d1", "needsUser": true})");
// A call without arguments is described as null.
const QString askSupport = QStringLiteral("support null");
// The message "m" is the single byte 6d.
const QString signNowCall = QStringLiteral(R"(signNow {"alias": "device.d1", "message": bytes(6d)})");
const QString signCall = QStringLiteral(R"(sign {"alias": "approval.d1", "message": bytes(6d), "reason": "Approve m"})");
// Constants at namespace scope in one file are initialised in the order they are written, so
// point, r and s must stay above the texts built from them.
const QString pointHex = QString::fromLatin1(point.toHex());
const QString rawHex = QString::fromLatin1((r + s).toHex());
const QString notAPoint = QStringLiteral("FormatError: Not an uncompressed P-256 point");

// HardwareApprovalKeys asks for support before it creates, so a row that is meant to reach create
// must script this answer too. hardware stays false: an approval key does not depend on key
// hardware.
void available(Fixture &f)
{
    f.plugin.answer(QStringLiteral("support"), Map{{"available", true}, {"hardware", false}});
}

TEST(KeyChannel, AnswersOfTheKeyPluginAsTheAppSeesThem)
{
    // Several rows send one bad create answer through both createKey and deviceKey, to show the
    // error itself and then the fallback that covers it. A method left unscripted is answered as
    // not implemented, and is still recorded among the calls.
    const std::vector<Case> cases = {
        {"a device key on the plug-in",
         [](Fixture &f) { f.plugin.answer("create", Map{{"publicKey", point}, {"hardware", false}}); },
         deviceKey, QStringLiteral("platform key device.d1 ") + pointHex, {createDevice}},
        {"a 64-byte key is not a point",
         [](Fixture &f) { f.plugin.answer("create", Map{{"publicKey", point.mid(1)}, {"hardware", false}}); },
         createKey, notAPoint, {createApproval}},
        {"a 64-byte device key falls back to software",
         [](Fixture &f) { f.plugin.answer("create", Map{{"publicKey", point.mid(1)}, {"hardware", false}}); },
         deviceKey, QStringLiteral("software key"), {createDevice}},
        {"a point off the curve is refused",
         [](Fixture &f) {
             // Without this the operation would end at the support question and never see the bad
             // point.
             available(f);
             f.plugin.answer("create", Map{{"publicKey", offCurvePoint()}, {"hardware", false}});
         },
         approvalKey, notAPoint, {askSupport, createApproval}},
        {"a device key off the curve falls back to software",
         [](Fixture &f) { f.plugin.answer("create", Map{{"publicKey", offCurvePoint()}, {"hardware", false}}); },
         deviceKey, QStringLiteral("software key"), {createDevice}},
        {"a key given as text is not a point",
         [](Fixture &f) { f.plugin.answer("create", Map{{"publicKey", pointHex}}); },
         createKey, notAPoint, {createApproval}},
        {"a create answer that is no map",
         [](Fixture &f) { f.plugin.answer("create", point); },
         createKey, QStringLiteral("FormatError: The key plug-in's answer to create is not a map"), {createApproval}},
        {"hardware counts only as the boolean true",
         [](Fixture &f) { f.plugin.answer("create", Map{{"publicKey", point}, {"hardware", 1}}); },
         createKey, QStringLiteral("created hardware false ") + pointHex, {createApproval}},
        {"support flags given as numbers count as false",
         [](Fixture &f) { f.plugin.answer("support", Map{{"available", 1}, {"hardware", 1}}); },
         support, QStringLiteral("available false hardware false"), {askSupport}},
        {"support flags given as true",
         [](Fixture &f) { f.plugin.answer("support", Map{{"available", true}, {"hardware", true}}); },
         support, QStringLiteral("available true hardware true"), {askSupport}},
        {"a support answer that is no map",
         [](Fixture &f) { f.plugin.answer("support", true); },
         support, QStringLiteral("FormatError: The key plug-in's answer to support is not a map"), {askSupport}},
        {"available as 1 makes no approval key",
         [](Fixture &f) { f.plugin.answer("support", Map{{"available", 1}, {"hardware", false}}); },
         approvalKey, QStringLiteral("no approval key"), {askSupport}},
        {"an approval key on the plug-in",
         [](Fixture &f) {
             available(f);
             f.plugin.answer("create", Map{{"publicKey", point}, {"hardware", false}});
         },
         approvalKey, QStringLiteral("approval key ") + pointHex, {askSupport, createApproval}},
        {"an approval key that cannot be made is absent",
         [](Fixture &f) {
             available(f);
             // The code decides, not the message: "unavailable" is turned into an absent key.
             f.plugin.fail("create", "unavailable", "Keychain refused");
         },
         approvalKey, QStringLiteral("no approval key"), {askSupport, createApproval}},
        {"other failures making an approval key reach the caller",
         [](Fixture &f) {
             available(f);
             // "failed" is not taken as absence, so the error passes through to the caller, unlike
             // for a device key, where the same failure leads to software.
             f.plugin.fail("create", "failed", "Keychain locked");
         },
         approvalKey, QStringLiteral("PlatformError(failed): Keychain locked"), {askSupport, createApproval}},
        {"a failed device key falls back to software",
         [](Fixture &f) { f.plugin.fail("create", "failed", "Keychain locked"); },
         deviceKey, QStringLiteral("software key"), {createDevice}},
        {"without the plug-in the device key is in software",
         [](Fixture &f) { f.messenger.setHandler(ScriptedKeyPlugin::channelName, {}); },
         deviceKey, QStringLiteral("software key"), {}},
        {"without the plug-in there is no approval key",
         [](Fixture &f) { f.messenger.setHandler(ScriptedKeyPlugin::channelName, {}); },
         approvalKey, QStringLiteral("no approval key"), {}},
        {"a silent signature in DER becomes r and s",
         [](Fixture &f) { f.plugin.answer("signNow", der); },
         signSilently, QStringLiteral("signature ") + rawHex, {signNowCall}},
        {"a prompted signature carries its reason",
         [](Fixture &f) { f.plugin.answer("sign", der); },
         signWithPrompt, QStringLiteral("signature ") + rawHex, {signCall}},
        {"cancelled with an empty message",
         [](Fixture &f) { f.plugin.fail("sign", "cancelled", ""); },
         signWithPrompt, QStringLiteral("DeviceKeyCancelled: cancelled"), {signCall}},
        {"cancelled with a message",
         [](Fixture &f) { f.plugin.fail("sign", "cancelled", "User cancelled"); },
         signWithPrompt, QStringLiteral("DeviceKeyCancelled: User cancelled"), {signCall}},
        {"a missing key",
         [](Fixture &f) { f.plugin.fail("signNow", "unavailable", "No key device.d1 (-25300)"); },
         signSilently, QStringLiteral("DeviceKeyUnavailable: No key device.d1 (-25300)"), {signNowCall}},
        {"unavailable with an empty message",
         [](Fixture &f) { f.plugin.fail("signNow", "unavailable", ""); },
         signSilently, QStringLiteral("DeviceKeyUnavailable: unavailable"), {signNowCall}},
        {"a failed signature passes unchanged",
         [](Fixture &f) { f.plugin.fail("sign", "failed", "Signing failed"); },
         signWithPrompt, QStringLiteral("PlatformError(failed): Signing failed"), {signCall}},
        {"no signature in the answer",
         [](Fixture &f) { f.plugin.answer("signNow", nullptr); },
         signSilently, QStringLiteral("FormatError: The key plug-in answered no signature"), {signNowCall}},
        {"a raw signature instead of DER",
         [](Fixture &f) { f.plugin.answer("signNow", r + s); },
         signSilently, QStringLiteral("FormatError: Not a DER signature"), {signNowCall}, true},
        {"an integer too long for r",
         [](Fixture &f) { f.plugin.answer("signNow", derTooLong); },
         signSilently, QStringLiteral("FormatError: Not a DER signature: integer longer than 32 bytes"), {signNowCall}},
        {"deleting an approval key that does not exist",
         [](Fixture &f) { f.plugin.fail("delete", "unavailable", ""); },
         removeApprovalKey, QStringLiteral("removed"), {QStringLiteral(R"(delete {"alias": "approval.d1"})")}},
        {"a platform reference is no software key",
         [](Fixture &) {}, openAsSoftware(PlatformKeyRef{QStringLiteral("device.d1")}),
         QStringLiteral(R"(ArgumentError: Not a software key: {"kind":"platform","alias":"device.d1"})"), {}},
        {"a token reference is no software key",
         [](Fixture &) {}, openAsSoftware(Pkcs11KeyRef{QStringLiteral("slot 1")}),
         QStringLiteral(R"(ArgumentError: Not a software key: {"kind":"pkcs11","label":"slot 1"})"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps scripted answers, removed handlers and recorded calls
        // from reaching the next one.
        Fixture f;
        c.script(f);
        const QString outcome = outcomeOf(c.operation, f);
        if (c.prefix)
            EXPECT_TRUE(outcome.startsWith(c.outcome)) << outcome.toStdString();
        else
            EXPECT_EQ(outcome.toStdString(), c.outcome.toStdString());
        // Joining with newlines compares number and order in one step. For an approval key the
        // text is the support line followed by the create line; with no calls both sides are
        // empty.
        EXPECT_EQ(f.plugin.calls().join(u'\n').toStdString(), c.calls.join(u'\n').toStdString());
    }
}

TEST(KeyChannel, ASoftwareKeyReopensFromItsReferenceWhateverKeyIsGiven)
{
    // Made in software from the start, so no plug-in takes part in this test.
    const DeviceKeyPair made = runTask(SoftwareSigilbox().create(QStringLiteral("d1")));
    // The reference goes through JSON as it would when stored. The point passed along is the
    // curve's generator, on purpose not this key's public point.
    const auto reopened = HardwareSigilbox(Sigilbox(Messenger::standard()))
                              .open(QStringLiteral("d1"), DeviceKeyRef::fromJson(made.ref.toJson()), point);
    EXPECT_EQ(reopened->deviceId(), QStringLiteral("d1"));
    // The public key has to come from the reference; had open used the argument, this would
    // compare against the generator and fail.
    EXPECT_EQ(reopened->publicKey(), made.signer->publicKey());
    // Signing with the reopened key and verifying with the first signer's public key shows that
    // the private half came back too.
    EXPECT_TRUE(verifyP256(made.signer->publicKey(), "m", runTask(reopened->sign("m"))));
}

} // namespace
} // namespace kuvra
