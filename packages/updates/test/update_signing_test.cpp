/*
 * Checks the bytes that update signatures cover, first against fixed hex and then with the openssl
 * command line as an independent verifier. The openssl test puts a public key, a message and a
 * signature into a temporary directory, turning the key into PEM and the raw signature into DER on
 * the way. It needs an openssl program that can be found on the path.
 */
#include "updates/update_signing.h"

#include "sync/bytes.h"
#include "sync/crypto_util.h"

#include "fixtures/test_company.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <botan/bigint.h>
#include <botan/der_enc.h>
#include <botan/ecdsa.h>
#include <botan/x509_key.h>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

// The keys stand out of alphabetical order at both levels, so the expected hex below matches only
// if the canonical form sorts them.
const nlohmann::json sampleBody = nlohmann::json::parse(
    R"({"version": "1.3.0", "build": "42", "size": 1048576, "notes": {"id": "Perbaikan", "en": "Fixes"}, "mandatory": false})");

// {"build":"42","mandatory":false,"notes":{"en":"Fixes","id":"Perbaikan"},"size":1048576,"version":"1.3.0"}
const char *const sampleCanonicalHex =
    "7b226275696c64223a223432222c226d616e6461746f7279223a66616c73652c226e6f746573223a7b22656e223a22"
    "4669786573222c226964223a225065726261696b616e227d2c2273697a65223a313034383537362c2276657273696f"
    "6e223a22312e332e30227d";

TEST(UpdateSigningTest, TheLabelIsFollowedDirectlyByTheCanonicalBody)
{
    const QByteArray approve = approvalSigningBytes(sampleBody);
    const QByteArray automatic = automaticSigningBytes(sampleBody);

    // "kuvra-update-v1 approve" (23 bytes) and "kuvra-update-v1 automatic" (25 bytes).
    EXPECT_EQ(bytes::toHex(approve), QByteArray("6b757672612d7570646174652d763120617070726f7665") + sampleCanonicalHex);
    EXPECT_EQ(bytes::toHex(automatic),
              QByteArray("6b757672612d7570646174652d7631206175746f6d61746963") + sampleCanonicalHex);
    EXPECT_NE(approve, automatic);
}

TEST(UpdateSigningTest, ABodyCanonicalJsonCannotWriteIsRefused)
{
    // A whole number such as the size above can be written; a fraction cannot.
    EXPECT_THROW(approvalSigningBytes(nlohmann::json{{"size", 1.5}}), ArgumentError);
}

// ASSERT macros return from the function they stand in, so this has to return void, and a failed
// write ends only this helper, not the test that called it.
void write(const QString &path, const QByteArray &content)
{
    // Leaving the function closes the file, which flushes the content before openssl reads it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray publicKeyPem(const QByteArray &point)
{
    const Botan::EC_Group group("secp256r1");
    const Botan::ECDSA_PublicKey key(
        group, group.OS2ECP(reinterpret_cast<const std::uint8_t *>(point.constData()), std::size_t(point.size())));
    return QByteArray::fromStdString(Botan::X509::PEM_encode(key));
}

// Turns the raw form, r in the first 32 bytes and s in the next 32, into the DER sequence of two
// integers that openssl expects. raw must hold at least 64 bytes.
QByteArray derSignature(const QByteArray &raw)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(raw.constData());
    std::vector<std::uint8_t> der;
    Botan::DER_Encoder(der)
        .start_cons(Botan::SEQUENCE)
        .encode(Botan::BigInt(bytes, 32))
        .encode(Botan::BigInt(bytes + 32, 32))
        .end_cons();
    return QByteArray(reinterpret_cast<const char *>(der.data()), qsizetype(der.size()));
}

// What openssl's own ECDSA verification prints for the message and signature.
QString opensslVerify(const QTemporaryDir &dir, const QByteArray &message, const QByteArray &signature)
{
    write(dir.filePath("message"), message);
    write(dir.filePath("signature.der"), derSignature(signature));
    QProcess openssl;
    // key.pem must already lie in dir; the other two files are overwritten on each run.
    openssl.start("openssl", {"dgst", "-sha256", "-verify", dir.filePath("key.pem"), "-signature",
                              dir.filePath("signature.der"), dir.filePath("message")});
    // This is also false when openssl could not be started. The returned text then appears in the
    // caller's failed comparison.
    if (!openssl.waitForFinished(30'000))
        return QStringLiteral("openssl did not run: ") + openssl.errorString();
    return QString::fromUtf8(openssl.readAllStandardOutput()).trimmed();
}

TEST(UpdateSigningTest, AnApprovalKeysSignatureOverTheBytesVerifiesWithOpenssl)
{
    const testing::TestCompany company;
    const P256SoftwareKey &approvalKey = company.ownerApprover.key;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    write(dir.filePath("key.pem"), publicKeyPem(approvalKey.publicKey()));

    const QByteArray approve = approvalSigningBytes(sampleBody);
    const QByteArray automatic = automaticSigningBytes(sampleBody);
    const QByteArray signature = signP256Deterministic(approvalKey.privateScalar(), approve);

    EXPECT_EQ(opensslVerify(dir, approve, signature), "Verified OK");
    // The body is the same, so the label alone makes the check fail: a signed approval cannot pass
    // as the switch to automatic updates.
    EXPECT_EQ(opensslVerify(dir, automatic, signature), "Verification failure");
    EXPECT_EQ(opensslVerify(dir, automatic, signP256Deterministic(approvalKey.privateScalar(), automatic)),
              "Verified OK");
}

} // namespace
} // namespace kuvra
