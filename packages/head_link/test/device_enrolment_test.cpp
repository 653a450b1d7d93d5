/*
 * Checks that a DeviceEnrolment survives being stored as JSON and read back, how strictly each
 * stored field is read, and what is derived from the certificate chain. Two sample enrolments, one
 * with only the required fields and one with the optional ones too, are built from a single shared
 * test company. The tests on reading take the full sample's JSON, change one field and look at the
 * result or the type of the exception. The last test covers the copying methods, which must leave
 * the original as it was.
 */
#include "head_link/device_enrolment.h"

#include "sync/bytes.h"
#include "sync/errors.h"

#include "fixtures/test_company.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::TestCompany;

// Built on the first call and then shared, so enrolments made by separate calls carry the same
// chains, anchor and secrets and can be compared with each other.
const TestCompany &company()
{
    static const TestCompany value;
    return value;
}

// Leaves out relay, approval and both names, so their keys must be missing from the JSON instead
// of being written as null. The three hosts cover an IPv4 address with port, a bracketed IPv6
// address with port and a plain name.
DeviceEnrolment bare()
{
    return DeviceEnrolment(company().member.chain, company().anchor, company().secret,
                           {"192.168.1.20:7474", "[fe80::1]:7575", "head.local"});
}

// Uses nextSecret, whose generation is 1, so that secretGen is written as well; the bare sample's
// JSON has no such key.
DeviceEnrolment full()
{
    return DeviceEnrolment(company().owner.chain, company().anchor, company().nextSecret, {"10.0.0.2"},
                           QUrl("wss://relay.example.com/v1"), company().ownerApprover.certificate,
                           QStringLiteral("Toko Maju"), QStringLiteral("Cabang Satu"));
}

// Takes ordered_json because it keeps the order of insertion; the plain json type sorts its keys,
// which would hide a change in the stored order.
std::vector<std::string> keysOf(const nlohmann::ordered_json &json)
{
    std::vector<std::string> keys;
    for (const auto &item : json.items())
        keys.push_back(item.key());
    return keys;
}

TEST(DeviceEnrolment, JsonRoundTripsWithKeysInStoredOrder)
{
    struct Case {
        const char *name;
        DeviceEnrolment enrolment;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"bare", bare(), {"chain", "company", "root", "secret", "hosts"}},
        {"full", full(),
         {"chain", "company", "root", "secret", "secretGen", "hosts", "relay", "approval", "company_name",
          "branch_name"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::ordered_json json = c.enrolment.toJson();
        EXPECT_EQ(keysOf(json), c.keys);
        // Through the stored text, as the vault and the till's keychain entry keep it.
        EXPECT_EQ(DeviceEnrolment::fromJson(nlohmann::json::parse(json.dump())), c.enrolment);
    }
}

TEST(DeviceEnrolment, FieldsUseTheirOwnTextForms)
{
    const nlohmann::ordered_json json = full().toJson();
    // The device's own certificate is the first in the chain, which is why it is compared with
    // element 0.
    const DeviceCertificate &own = company().owner.certificate();
    EXPECT_EQ(json["chain"][0]["sig"], bytes::toStdString(bytes::toBase64Url(*own.sig)));
    EXPECT_EQ(json["chain"][0]["device"], own.device.toStdString());
    EXPECT_EQ(json["chain"].size(), static_cast<std::size_t>(company().owner.chain.size()));
    EXPECT_EQ(json["company"], "co-test");
    EXPECT_EQ(json["root"], bytes::toStdString(bytes::toBase64Url(company().anchor.root)));
    EXPECT_EQ(json["secret"], bytes::toStdString(bytes::toBase64Url(company().nextSecret.secret())));
    EXPECT_EQ(json["secretGen"], 1);
    EXPECT_EQ(json["relay"], "wss://relay.example.com/v1");
    EXPECT_EQ(json["approval"], nlohmann::ordered_json(company().ownerApprover.certificate.toJson()));
    EXPECT_EQ(json["company_name"], "Toko Maju");

    // Padded base64url: the 65-byte root key ends in "=", the unpadded form is refused.
    const std::string root = json["root"];
    // Stops the test if the padding is not there, since cutting the last character would then
    // remove key data and the refusal would prove nothing about padding.
    ASSERT_EQ(root.back(), '=');
    nlohmann::json unpadded = nlohmann::json(json);
    unpadded["root"] = root.substr(0, root.size() - 1);
    EXPECT_THROW(DeviceEnrolment::fromJson(unpadded), FormatError);
}

TEST(DeviceEnrolment, LenientFieldsReadAsNone)
{
    // Starting from the full sample gives both optional fields a value, so each case can show that
    // spoiling one leaves the other readable.
    const nlohmann::json stored = nlohmann::json(full().toJson());
    struct Case {
        const char *key;
        nlohmann::json value;
    };
    for (const Case &c : std::vector<Case>{{"relay", 5}, {"relay", nlohmann::json::object()},
                                           {"relay", nullptr}, {"approval", nlohmann::json::array()},
                                           {"approval", "text"}, {"approval", nullptr}}) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
        nlohmann::json json = stored;
        json[c.key] = c.value;
        const DeviceEnrolment read = DeviceEnrolment::fromJson(json);
        if (std::string(c.key) == "relay") {
            EXPECT_FALSE(read.relay());
            EXPECT_TRUE(read.approval());
        } else {
            EXPECT_FALSE(read.approval());
            EXPECT_TRUE(read.relay());
        }
    }
    nlohmann::json noGeneration = stored;
    // Without a stored generation the secret is read as generation 0, which matches the bare
    // sample, where the key is not written.
    noGeneration.erase("secretGen");
    EXPECT_EQ(DeviceEnrolment::fromJson(noGeneration).secret().generation(), 0);
}

TEST(DeviceEnrolment, MalformedRequiredFieldsFailTheRead)
{
    const nlohmann::json stored = nlohmann::json(full().toJson());
    // Both helpers copy the stored JSON before changing it, so each case differs from a valid
    // enrolment in one field and its exception can only come from there.
    auto with = [&](const char *key, nlohmann::json value) {
        nlohmann::json json = stored;
        json[key] = std::move(value);
        return json;
    };
    auto without = [&](const char *key) {
        nlohmann::json json = stored;
        json.erase(key);
        return json;
    };
    struct Case {
        nlohmann::json json;
        // A missing field or one of the wrong JSON type gives TypeError, a right type with
        // unreadable content gives FormatError, and a secret that decodes but has the wrong length
        // gives ArgumentError.
        enum { type, format, argument } error;
    };
    // The relay is lenient about type only: a number reads as no relay, but text that is no valid
    // URL, such as one with an unclosed bracket, fails the read. The generation must be an
    // integer, so 1.0 is refused like "1". An optional name may be absent, but not of another
    // type.
    const std::vector<Case> cases = {
        {nlohmann::json::array(), Case::type},
        {without("chain"), Case::type},
        {with("chain", "x"), Case::type},
        {with("chain", nlohmann::json::array({1})), Case::type},
        {with("chain", nlohmann::json::array()), Case::format},
        {with("chain", nlohmann::json::array({{{"v", 2}}})), Case::format},
        {without("company"), Case::type},
        {with("company", 7), Case::type},
        {without("root"), Case::type},
        {with("root", "not base64!"), Case::format},
        {without("secret"), Case::type},
        {with("secret", "AAAA"), Case::argument}, // three bytes: not a company secret
        {with("secretGen", "1"), Case::type},
        {with("secretGen", 1.0), Case::type},
        {without("hosts"), Case::type},
        {with("hosts", "a:1"), Case::type},
        {with("hosts", nlohmann::json::array({"a", 1})), Case::type},
        {with("company_name", 5), Case::type},
        {with("branch_name", false), Case::type},
        {with("relay", "wss://[::1"), Case::format},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json.dump().substr(0, 200));
        switch (c.error) {
        case Case::type:
            EXPECT_THROW(DeviceEnrolment::fromJson(c.json), TypeError);
            break;
        case Case::format:
            EXPECT_THROW(DeviceEnrolment::fromJson(c.json), FormatError);
            break;
        case Case::argument:
            EXPECT_THROW(DeviceEnrolment::fromJson(c.json), ArgumentError);
            break;
        }
    }
}

TEST(DeviceEnrolment, DerivedValues)
{
    const DeviceEnrolment staff(company().staff.chain, company().anchor, company().secret, {});
    EXPECT_EQ(staff.certificate(), company().staff.certificate());
    // The branch comes from the device's own certificate: the staff member belongs to b1, while
    // the owner has no branch. That the full sample has a branch name makes no difference.
    EXPECT_EQ(staff.branchId(), QStringLiteral("b1"));
    EXPECT_EQ(full().branchId(), std::nullopt);

    const QString device = company().staff.id();
    EXPECT_EQ(staff.directory().knownChainOf(device), company().staff.chain);
    EXPECT_TRUE(staff.directory().certificateOf(device));
    // The callback supplies the revoked devices. With this device among them its certificate is no
    // longer given out, though the same lookup succeeded just above without the callback.
    const CertificateDirectory revoking = staff.directory([device] { return RevokedDevices{device}; });
    EXPECT_FALSE(revoking.certificateOf(device));

    // An empty chain leaves no certificate to derive from. The constructor reports it as
    // ArgumentError, whereas an empty chain in stored JSON gives FormatError.
    EXPECT_THROW(DeviceEnrolment({}, company().anchor, company().secret, {}), ArgumentError);
}

TEST(DeviceEnrolment, CopiesReplaceOneFieldEach)
{
    const DeviceEnrolment original = full();
    const DeviceEnrolment newSecret = original.withSecret(company().secret);
    EXPECT_EQ(newSecret.secret(), company().secret);
    // Putting the old value back must give an enrolment equal to the original, which would fail if
    // the copy had lost or altered another compared field. The relay and hosts are checked the
    // same way.
    EXPECT_EQ(newSecret.withSecret(company().nextSecret), original);

    EXPECT_EQ(original.withRelay(std::nullopt).relay(), std::nullopt);
    EXPECT_EQ(original.withRelay(std::nullopt).withRelay(original.relay()), original);
    EXPECT_EQ(original.withHosts({"h:1"}).hosts(), QStringList{"h:1"});
    EXPECT_EQ(original.withHosts({"h:1"}).withHosts(original.hosts()), original);

    // Starts from the sample without an approval, so this adds one where the cases above replace
    // or remove a value.
    const DeviceEnrolment approver = bare().withApproval(company().adminApprover.certificate);
    EXPECT_EQ(approver.approval(), company().adminApprover.certificate);
    EXPECT_EQ(approver.chain(), bare().chain());
    EXPECT_EQ(approver.hosts(), bare().hosts());
}

} // namespace
} // namespace kuvra
