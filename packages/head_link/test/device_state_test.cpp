/*
 * Checks how a device's stored state and the keys prepared for a new owner device go to JSON and
 * back, through a vault, through copies with changes and into debug text. The samples come from
 * one shared company fixture by way of enrolment() and state(), so separately built states hold
 * equal enrolments and tokens and can be compared after a round trip. The keyring is not part of
 * the stored form: whoever reads a state hands one in, and a fake keyring records what it is asked
 * to do.
 */
#include "head_link/device_state.h"
#include "head_link/memory_vault.h"
#include "head_link/prepared_owner.h"

#include "sync/bytes.h"
#include "sync/errors.h"

#include "fake_keys.h"
#include "fixtures/test_company.h"
#include "support/run_task.h"

#include <QDebug>
#include <QUuid>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::FixedApprovalKeys;
using testing::FakeKeyring;
using testing::runTask;
using testing::TestCompany;

const TestCompany &company()
{
    // Built on first use and then shared, so the keys and certificates are the same for each test;
    // comparing two separately built enrolments depends on that.
    static const TestCompany value;
    return value;
}

DeviceEnrolment enrolment()
{
    return DeviceEnrolment(company().owner.chain, company().anchor, company().nextSecret, {"10.0.0.2"},
                           QUrl("wss://relay.example.com"));
}

// Distinctive bytes, so that any trace of them in a text is found.
const QByteArray ownerScalar =
    QByteArray::fromHex("3f1e5a9c7b2d4e6f8a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f");

// Makes a new keyring on each call, so two states from here never have equal keys(). A test that
// compares keyrings has to hold on to one state or pass in a keyring of its own.
ShellState state(std::optional<QDateTime> moving = {})
{
    return ShellState(SoftwareKeyRef{ownerScalar}, std::make_shared<FakeKeyring>(), enrolment(),
                      company().tokens, moving);
}

// The last three digits, 123, are milliseconds, so a round trip that cut the time to whole seconds
// would be noticed.
const QDateTime movingAt = QDateTime::fromMSecsSinceEpoch(1'717'000'000'123, Qt::UTC);

TEST(ShellState, JsonRoundTrip)
{
    for (const ShellState &original : {state(), state(movingAt)}) {
        const nlohmann::ordered_json json = original.toJson();
        // The text is parsed into the plain json type, which sorts its members by name, so reading
        // cannot depend on the order in which toJson() wrote them.
        const ShellState read = ShellState::fromJson(nlohmann::json::parse(json.dump()), original.keys());
        EXPECT_EQ(read.keyRef(), original.keyRef());
        EXPECT_EQ(read.enrolment(), original.enrolment());
        EXPECT_EQ(read.tokens(), original.tokens());
        EXPECT_EQ(read.moving(), original.moving());
        EXPECT_EQ(read.keys(), original.keys());
    }
    const nlohmann::ordered_json json = state(movingAt).toJson();
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    // ordered_json keeps the order of insertion, so this pins the written order. The plain type
    // would give enrolment, keyRef, moving, tokens.
    EXPECT_EQ(keys, (std::vector<std::string>{"keyRef", "enrolment", "tokens", "moving"}));
    // 1'717'000'000 seconds after the epoch is 16:26:40 UTC on 29 May 2024, and the remaining 123
    // ms become the fraction.
    EXPECT_EQ(json["moving"], "2024-05-29T16:26:40.123Z");
    EXPECT_EQ(json["keyRef"], nlohmann::ordered_json({{"kind", "software"},
                                                      {"scalar", bytes::toStdString(bytes::toBase64(ownerScalar))}}));
    // Without a date the member is left out, not written as null.
    EXPECT_FALSE(state().toJson().contains("moving"));
}

TEST(ShellState, KeyReferenceFormsOldAndNew)
{
    const nlohmann::json stored = nlohmann::json(state().toJson());
    const std::string scalarText = bytes::toStdString(bytes::toBase64(ownerScalar));
    // Takes the current keyRef out first, so a case holds just the key members it lists and an
    // empty list leaves a state with no key at all.
    auto storedWith = [&](std::initializer_list<std::pair<const char *, nlohmann::json>> fields) {
        nlohmann::json json = stored;
        json.erase("keyRef");
        for (const auto &[key, value] : fields)
            json[key] = value;
        return json;
    };
    struct Case {
        const char *name;
        nlohmann::json json;
        std::optional<DeviceKeyRef> expected; // none: "A phone without a device key"
    };
    // A keyRef object is read by its kind. A keyRef of another JSON type is passed over, and the
    // older members are tried: keyAlias first, then key. With keyAlias "device.a" beside a scalar
    // the result is therefore the platform key device.a. An older member of the wrong type counts
    // as absent.
    const std::vector<Case> cases = {
        {"current", stored, SoftwareKeyRef{ownerScalar}},
        {"platform", storedWith({{"keyRef", {{"kind", "platform"}, {"alias", "device.owner-1"}}}}),
         PlatformKeyRef{"device.owner-1"}},
        {"pkcs11", storedWith({{"keyRef", {{"kind", "pkcs11"}, {"label", "x"}}}}), Pkcs11KeyRef{"x"}},
        {"alias only", storedWith({{"keyAlias", "device.owner-1"}}), PlatformKeyRef{"device.owner-1"}},
        {"scalar only", storedWith({{"key", scalarText}}), SoftwareKeyRef{ownerScalar}},
        {"alias before scalar", storedWith({{"keyAlias", "device.a"}, {"key", scalarText}}),
         PlatformKeyRef{"device.a"}},
        {"keyRef not an object", storedWith({{"keyRef", "device.a"}, {"key", scalarText}}),
         SoftwareKeyRef{ownerScalar}},
        {"mistyped old keys", storedWith({{"keyRef", 1}, {"keyAlias", 2}, {"key", nullptr}}), std::nullopt},
        {"neither", storedWith({}), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            // A null keyring will do, since only the reference is read and no signer is asked for.
            EXPECT_EQ(ShellState::fromJson(c.json, nullptr).keyRef(), *c.expected);
            continue;
        }
        try {
            ShellState::fromJson(c.json, nullptr);
            ADD_FAILURE() << "read a state without a key";
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), "A phone without a device key");
        }
    }
}

TEST(ShellState, Pkcs11ReferenceIsWrittenBackUnchangedButNotOpened)
{
    nlohmann::json json = nlohmann::json(state().toJson());
    json["keyRef"] = {{"kind", "pkcs11"}, {"label", "x"}};
    auto keys = std::make_shared<FakeKeyring>();
    const ShellState read = ShellState::fromJson(json, keys);
    // Both sides are plain json, so the order of members does not matter here, only that the same
    // members and values come back.
    EXPECT_EQ(nlohmann::json(read.toJson()), json);
    // The failure comes when the key is asked for, not when the state is read: FakeKeyring::open
    // throws for a reference that is not a software key.
    EXPECT_THROW(read.key(), ArgumentError);
}

TEST(ShellState, MalformedValuesFail)
{
    const nlohmann::json stored = nlohmann::json(state().toJson());
    // Changes one member of a valid state, so a failure can only come from that member.
    auto with = [&](const char *key, nlohmann::json value) {
        nlohmann::json json = stored;
        json[key] = std::move(value);
        return json;
    };
    nlohmann::json noEnrolment = stored;
    noEnrolment.erase("enrolment");
    // The error type tells the failures apart: a missing enrolment, one of the wrong JSON type or
    // a platform reference without its alias gives TypeError, while an unknown kind or a text that
    // is no date gives FormatError.
    EXPECT_THROW(ShellState::fromJson(noEnrolment, nullptr), TypeError);
    EXPECT_THROW(ShellState::fromJson(with("enrolment", "x"), nullptr), TypeError);
    EXPECT_THROW(ShellState::fromJson(with("keyRef", {{"kind", "hsm"}}), nullptr), FormatError);
    EXPECT_THROW(ShellState::fromJson(with("keyRef", {{"kind", "platform"}}), nullptr), TypeError);
    EXPECT_THROW(ShellState::fromJson(with("tokens", "x"), nullptr), FormatError);
    EXPECT_THROW(ShellState::fromJson(with("moving", "yesterday"), nullptr), FormatError);
    // A number is taken as no date at all, unlike the unreadable text above, which fails.
    EXPECT_EQ(ShellState::fromJson(with("moving", 5), nullptr).moving(), std::nullopt);
    nlohmann::json noTokens = stored;
    noTokens.erase("tokens");
    EXPECT_TRUE(ShellState::fromJson(noTokens, nullptr).tokens().isEmpty());

    try {
        // Read on its own, the reference fails with an error that carries the refused kind, so a
        // caller can report it.
        DeviceKeyRef::fromJson({{"kind", "hsm"}});
        ADD_FAILURE();
    } catch (const NotADeviceKey &error) {
        EXPECT_EQ(error.message(), "Not a device key");
        EXPECT_EQ(error.kind(), "hsm");
    }
}

TEST(ShellState, CopyWithKeepsWhatIsNotGivenAndNeverClearsMoving)
{
    const ShellState original = state(movingAt);
    // A list that is given but empty replaces the tokens, which is different from giving none, as
    // the copies below do.
    const ShellState emptied = original.copyWith({.tokens = QList<RelayToken>{}});
    EXPECT_TRUE(emptied.tokens().isEmpty());
    EXPECT_EQ(emptied.keyRef(), original.keyRef());
    EXPECT_EQ(emptied.keys(), original.keys());
    EXPECT_EQ(emptied.enrolment(), original.enrolment());
    EXPECT_EQ(emptied.moving(), movingAt);

    // An unset date means keep the old one, so this copy still has movingAt.
    EXPECT_EQ(original.copyWith({}).moving(), movingAt);
    const QDateTime later = movingAt.addDays(1);
    EXPECT_EQ(original.copyWith({.moving = later}).moving(), later);
    // enrolment() is built with nextSecret, so putting in the other secret gives an enrolment that
    // can be told from the original.
    const DeviceEnrolment newer = enrolment().withSecret(company().secret);
    EXPECT_EQ(original.copyWith({.enrolment = newer}).enrolment(), newer);
    EXPECT_EQ(original.copyWith({.enrolment = newer}).tokens(), original.tokens());
}

TEST(ShellState, KeyIsOpenedWithTheOwnCertificatesKey)
{
    auto keys = std::make_shared<FakeKeyring>();
    const ShellState owner(SoftwareKeyRef{ownerScalar}, keys, enrolment());
    EXPECT_EQ(owner.deviceId(), company().owner.id());
    const std::shared_ptr<DeviceSigner> signer = owner.key();
    // Has to stop the test here, as opened[0] needs an entry. A count of exactly one also shows
    // that building the state and asking for deviceId() opened nothing.
    ASSERT_EQ(keys->opened.size(), 1);
    EXPECT_EQ(keys->opened[0].deviceId, company().owner.id());
    EXPECT_EQ(keys->opened[0].ref, owner.keyRef());
    // The public key passed to the keyring comes from the device's own certificate; the key
    // reference does not hold it.
    EXPECT_EQ(keys->opened[0].publicKey, company().owner.certificate().key);
    EXPECT_EQ(signer->deviceId(), company().owner.id());
}

TEST(ShellState, SavedAndLoadedThroughTheVault)
{
    MemoryVault vault;
    // An empty vault is the normal case of a device not yet enrolled and gives no state, not an
    // error.
    EXPECT_EQ(runTask(ShellState::load(vault, nullptr)), std::nullopt);

    auto keys = std::make_shared<FakeKeyring>();
    runTask(state(movingAt).save(vault));
    // save() and load() must agree on this name, or a stored state would look like none.
    ASSERT_TRUE(vault.values().contains("shell.state"));
    const std::optional<ShellState> loaded = runTask(ShellState::load(vault, keys));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->enrolment(), enrolment());
    EXPECT_EQ(loaded->tokens(), company().tokens);
    EXPECT_EQ(loaded->moving(), movingAt);
    // The keyring is the one given to load(), not the one that the saved state had.
    EXPECT_EQ(loaded->keys(), keys);

    MemoryVault broken({{"shell.state", "{not json"}});
    EXPECT_THROW(runTask(ShellState::load(broken, keys)), FormatError);
    MemoryVault notAMap({{"shell.state", "[]"}});
    // Valid JSON of the wrong shape gives TypeError, while text that is not JSON gives FormatError
    // above.
    EXPECT_THROW(runTask(ShellState::load(notAMap, keys)), TypeError);
    // A failed load leaves the stored text as it was, so nothing is lost by trying.
    EXPECT_EQ(broken.values().value("shell.state"), "{not json");
}

TEST(PreparedOwner, JsonRoundTripInStandardBase64)
{
    // Bytes whose base64 differs between the standard and the URL alphabet.
    const QByteArray key = QByteArray(1, '\x04') + QByteArray(64, '\xfb');
    // Full groups of ff ff ff encode to //// in the standard alphabet and to ____ in the URL one.
    const QByteArray approve = QByteArray(1, '\x04') + QByteArray(64, '\xff');
    const PreparedOwner withApproval{"owner-1", PlatformKeyRef{"device.owner-1"}, key, approve};
    const PreparedOwner withoutApproval{"owner-2", SoftwareKeyRef{ownerScalar}, key, std::nullopt};

    const nlohmann::ordered_json json = withApproval.toJson();
    // Comparing the dumped texts fixes the order of the members as well as their values.
    EXPECT_EQ(json.dump(), nlohmann::ordered_json({{"device", "owner-1"},
                                                   {"keyRef", {{"kind", "platform"}, {"alias", "device.owner-1"}}},
                                                   {"key", bytes::toStdString(bytes::toBase64(key))},
                                                   {"approve", bytes::toStdString(bytes::toBase64(approve))}})
                               .dump());
    // The first group, 04 fb fb, gives BPv7, and each later fb fb fb gives +/v7. In the URL
    // alphabet that would be -_v7, so a plus sign proves the standard one.
    EXPECT_NE(json["key"].get<std::string>().find('+'), std::string::npos);
    for (const PreparedOwner &owner : {withApproval, withoutApproval})
        EXPECT_EQ(PreparedOwner::fromJson(nlohmann::json::parse(owner.toJson().dump())), owner);
    EXPECT_FALSE(withoutApproval.toJson().contains("approve"));

    // The code shown to the Head carries the same keys, in the URL alphabet.
    EXPECT_EQ(withApproval.code().toString().toStdString(),
              "{\"approve\":\"" + bytes::toStdString(bytes::toBase64Url(approve)) + "\",\"device\":\"owner-1\","
                  "\"key\":\"" + bytes::toStdString(bytes::toBase64Url(key)) + "\",\"t\":\"owner-keys\",\"v\":1}");
    EXPECT_FALSE(withoutApproval.code().toString().contains("approve"));

    nlohmann::json lenient = nlohmann::json(json);
    // The approval key is optional, so a value of the wrong type is read as none, while the
    // required members below must be there.
    lenient["approve"] = 5;
    EXPECT_EQ(PreparedOwner::fromJson(lenient).approve, std::nullopt);
    for (const char *required : {"device", "keyRef", "key"}) {
        nlohmann::json missing = nlohmann::json(json);
        missing.erase(required);
        EXPECT_THROW(PreparedOwner::fromJson(missing), TypeError) << required;
    }
    nlohmann::json urlAlphabet = nlohmann::json(json);
    urlAlphabet["key"] = bytes::toStdString(bytes::toBase64Url(key));
    // The characters - and _ are not in the standard alphabet, so the text is refused instead of
    // being decoded to other bytes.
    EXPECT_THROW(PreparedOwner::fromJson(urlAlphabet), FormatError);
}

TEST(PreparedOwner, MakeCreatesTheKeysOfANewOwnerDevice)
{
    auto keys = std::make_shared<FakeKeyring>();
    const QByteArray approvalKey = company().ownerApprover.key.publicKey();
    auto approvals = std::make_shared<FixedApprovalKeys>(approvalKey);
    const PreparedOwner owner = runTask(PreparedOwner::make(approvals, keys));

    EXPECT_TRUE(owner.device.startsWith("owner-"));
    // Skips the six characters of "owner-" to leave the UUID.
    const QUuid uuid(owner.device.mid(6));
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_EQ(keys->created, QList<QString>{owner.device});
    // Both stores are asked with the same id, which ties the device key and the approval key to
    // one device.
    EXPECT_EQ(approvals->created, QList<QString>{owner.device});
    const auto *software = owner.keyRef.as<SoftwareKeyRef>();
    ASSERT_TRUE(software);
    // Working out the public key again from the stored scalar shows that the reference and the
    // public key belong to one pair.
    EXPECT_EQ(P256SoftwareKey::fromPrivateScalar(owner.device, software->scalar).publicKey(), owner.key);
    EXPECT_EQ(owner.approve, approvalKey);

    // There are two ways to end up without an approval key: a store that makes none, and no store
    // at all, as below. Neither is an error.
    const PreparedOwner noApprovalKey = runTask(PreparedOwner::make(std::make_shared<FixedApprovalKeys>(std::nullopt), keys));
    EXPECT_EQ(noApprovalKey.approve, std::nullopt);
    const PreparedOwner noStore = runTask(PreparedOwner::make(nullptr, keys));
    EXPECT_EQ(noStore.approve, std::nullopt);
    EXPECT_NE(noStore.device, owner.device);
}

TEST(DebugText, ShowsNoSecretTokenOrScalar)
{
    const ShellState shell = state(movingAt);
    const PreparedOwner owner{"owner-1", SoftwareKeyRef{ownerScalar}, company().owner.certificate().key, {}};
    QString text;
    // The temporary QDebug is destroyed at the end of this statement, so the text is complete
    // before it is searched.
    QDebug(&text) << shell << shell.enrolment() << shell.keyRef() << owner;

    // Without this an empty text would pass all the checks that follow.
    EXPECT_TRUE(text.contains(company().owner.id())) << qPrintable(text);
    QList<QByteArray> secrets = {ownerScalar, company().nextSecret.secret()};
    for (const RelayToken &token : company().tokens)
        secrets << token.m << token.s;
    for (const QByteArray &secret : secrets) {
        for (const QByteArray &form : {bytes::toBase64(secret), bytes::toBase64Url(secret),
                                       bytes::toBase64UrlUnpadded(secret), bytes::toHex(secret)}) {
            // Looking for the first 12 characters also finds a secret that was printed cut short.
            // They stand for 9 bytes in base64 and 6 in hex.
            EXPECT_FALSE(text.contains(QString::fromLatin1(form.left(12)))) << qPrintable(text);
        }
    }
}

} // namespace
} // namespace kuvra
