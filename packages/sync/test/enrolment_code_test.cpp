/*
 * Checks the texts that carry enrolment data from one device to another: the enrolment code and
 * the owner-keys code as JSON, the bytes signed to certify a Head, and the join link. codeWith()
 * builds a valid enrolment code, and the tests append members to it or replace parts of it. The
 * comparisons are exact, so key order, omitted defaults and base64 padding are all fixed. A join
 * link holds a code's text in the URL fragment, and joinCode() gets it back or returns nullopt.
 */
#include "sync/enrolment_qr.h"
#include "sync/join_link.h"
#include "sync/owner_keys_code.h"

#include "fixtures/test_company.h"
#include "support/failure_message.h"

#include <gtest/gtest.h>

namespace kuvra {
namespace {

using testing::failureMessage;

const QString token32 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
// Decodes to the bytes 04 01 02. That is far too short for a P-256 point and is accepted all the
// same, so parsing does not check the root as a key.
const QString root = "BAEC";

// extra lands just before the closing brace and so has to start with a comma. The refusal cases
// edit this text with replace(), which changes nothing when its pattern is absent, so the patterns
// there must follow any change of spelling here.
QString codeWith(const QString &extra, const QString &token = token32)
{
    return R"({"addrs":["10.0.0.2:7475"],"company":"co-test","head":"ab","root":")" + root
           + R"(","t":"enrol","token":")" + token + R"(","v":1)" + extra + "}";
}

TEST(EnrolmentQr, ReadsDefaultsAndWritesTheCanonicalText)
{
    const EnrolmentQr code = EnrolmentQr::parse(codeWith(""));
    EXPECT_EQ(code.company(), "co-test");
    EXPECT_EQ(code.root(), QByteArray("\x04\x01\x02", 3));
    EXPECT_EQ(code.addrs(), QStringList{"10.0.0.2:7475"});
    EXPECT_EQ(code.token(), QByteArray(32, '\0'));
    EXPECT_EQ(code.role(), DeviceRole::staff);
    EXPECT_EQ(code.sessionPort(), 7474);
    EXPECT_EQ(code.anchor(), (TrustAnchor{"co-test", QByteArray("\x04\x01\x02", 3)}));
    // The canonical text has its keys sorted and names the role even if the input did not, but
    // leaves out a session port equal to the default 7474.
    EXPECT_EQ(code.toString(), R"({"addrs":["10.0.0.2:7475"],"company":"co-test","head":"ab","role":"staff","root":"BAEC","t":"enrol","token":")"
                                   + token32 + R"(","v":1})");

    const EnrolmentQr head = EnrolmentQr::parse(codeWith(R"(,"role":"head","sp":7475)"));
    EXPECT_EQ(head.role(), DeviceRole::head);
    EXPECT_EQ(head.sessionPort(), 7475);
    EXPECT_TRUE(head.toString().contains(R"("sp":7475)"));
    EXPECT_EQ(EnrolmentQr::parse(head.toString()), head);
    // A role that is not a string counts as absent and gives staff, while an unknown string such
    // as "boss" is refused below. A wrongly typed sp is refused as well.
    EXPECT_EQ(EnrolmentQr::parse(codeWith(R"(,"role":7)")).role(), DeviceRole::staff);
}

TEST(EnrolmentQr, RefusesWhatIsNoEnrolmentCode)
{
    struct Case {
        QString text;
        const char *message;
    };
    // Wrong type, version, token length or port (70000 exceeds 65535) share this message. Broken
    // JSON and broken base64 keep messages of their own.
    const char *notACode = "Not an enrolment code";
    for (const Case &c : {
             Case{codeWith(",\"x\":1").replace(R"("t":"enrol")", R"("t":"owner-keys")"), notACode},
             Case{codeWith("").replace(R"("v":1)", R"("v":2)"), notACode},
             Case{codeWith("", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="), notACode}, // 31 bytes
             Case{codeWith(R"(,"role":"boss")"), notACode},
             Case{codeWith(R"(,"sp":"7474")"), notACode},
             Case{codeWith(R"(,"sp":70000)"), notACode},
             Case{codeWith("").replace(R"(["10.0.0.2:7475"])", "[1]"), notACode},
             Case{codeWith("").replace(R"("company":"co-test",)", ""), notACode},
             Case{"[]", notACode},
             Case{"{\"t\":", "Not JSON"},
             Case{codeWith("", "AAAA*AAA"), nullptr}, // the base64 decoder's own text
         }) {
        const std::string message = failureMessage<FormatError>([&] { EnrolmentQr::parse(c.text); });
        // A null message leaves the wording open: parsing must fail, though not with the general
        // text.
        if (c.message)
            EXPECT_EQ(message, c.message) << c.text.toStdString();
        else
            EXPECT_TRUE(message != notACode && message != "(accepted)") << message;
    }
    EXPECT_EQ(failureMessage<ArgumentError>([] {
                  // The constructor checks the token length itself and throws ArgumentError, where
                  // parsing a bad text throws FormatError.
                  EnrolmentQr("c", "r", "h", {}, QByteArray(31, '\0'));
              }),
              "A token is 32 bytes");
}

TEST(OwnerKeysCode, WritesApproveOnlyWhenThereIsOne)
{
    OwnerKeysCode code{"owner-1", QByteArray("\x04\x01", 2), std::nullopt};
    EXPECT_EQ(code.toString(), R"({"device":"owner-1","key":"BAE=","t":"owner-keys","v":1})");
    // Without an approval key the member is missing altogether, not null. With one it sorts ahead
    // of device.
    code.approve = QByteArray("\x04\x02", 2);
    EXPECT_EQ(code.toString(), R"({"approve":"BAI=","device":"owner-1","key":"BAE=","t":"owner-keys","v":1})");
}

TEST(CertifyHeadMessage, IsTheLabelAndTheCertificatesSigningBytes)
{
    const testing::TestCompany company;
    const DeviceCertificate &branchHead = company.branchHead.certificate();
    // The label and the signing bytes are joined directly, with no separator or length between
    // them.
    EXPECT_EQ(certifyHeadMessage(branchHead), "kuvra-sync-v1 certify head" + branchHead.signingBytes());
}

TEST(JoinLink, CarriesTheCodeTextWithoutPaddingAndReadsItBack)
{
    // "ab" is "YWI=" and "abcd" is "YWJjZA==" in base64url.
    EXPECT_EQ(joinLink("  abcd \n").toString(), "https://kuvra.work/join#YWJjZA");
    EXPECT_EQ(joinCode(joinLink("abcd")), "abcd");
    // Characters beyond ASCII go through UTF-8 before base64, so they too must survive the round
    // trip.
    const QString text = QString::fromUtf8(R"({"company":"Café ✓","t":"enrol"})");
    EXPECT_EQ(joinCode(joinLink(text)), text);
    EXPECT_EQ(joinCode(QUrl("https://kuvra.work/join#YWI")), "ab");

    // The first five differ in path, host, scheme, or a missing or empty fragment. "Y" carries 6
    // bits, too few for a byte, and "+" belongs to the standard base64 alphabet, not to the URL
    // one.
    for (const char *other : {"https://kuvra.work/joins#YWI", "https://example.com/join#YWI",
                              "http://kuvra.work/join#YWI", "https://kuvra.work/join", "https://kuvra.work/join#",
                              "https://kuvra.work/join#Y", "https://kuvra.work/join#YW+I",
                              "https://kuvra.work/join#_w"}) // the last is the single byte 0xff: no UTF-8
        EXPECT_EQ(joinCode(QUrl(other)), std::nullopt) << other;
}

} // namespace
} // namespace kuvra
